#pragma once

// Long work off the UI thread: the work runs on a worker thread of its own
// with the data it needs copied in (it never touches a widget), while a
// progress window over the caller's window shows how far it is and offers
// "取 消". The windows of the program stay painted meanwhile.

#include <QString>
#include <atomic>
#include <functional>

class QProgressDialog;
class QWidget;

namespace platform {

/// What a job on a worker thread tells the window waiting for it, and the
/// window's request to stop. Thread-safe.
class Progress {
public:
    /// `done` of `total` steps; a total of 0 shows a busy bar. Returns false
    /// once the user asked to stop: the job then ends as soon as it can,
    /// leaving nothing half done.
    bool report(qint64 done, qint64 total) {
        m_total.store(total, std::memory_order_relaxed);
        m_done.store(done, std::memory_order_relaxed);
        return !cancelled();
    }
    bool cancelled() const { return m_cancelled.load(std::memory_order_relaxed); }
    void cancel() { m_cancelled.store(true, std::memory_order_relaxed); }
    qint64 done() const { return m_done.load(std::memory_order_relaxed); }
    qint64 total() const { return m_total.load(std::memory_order_relaxed); }

private:
    std::atomic<qint64> m_done{0};
    std::atomic<qint64> m_total{0};
    std::atomic<bool> m_cancelled{false};
};

/// Runs `job` on a worker thread and waits for it in a local event loop,
/// with a progress window over `parent` (objectName "dlgProgress", the text
/// `label`, the button "取 消"; shown when the job takes longer than a
/// moment, window-modal). Returns true when the job ran to its end, false
/// when it was cancelled: the user cancelled and the job then ended (by
/// returning or by any exception). An exception of a job that was not
/// cancelled is rethrown here, on the caller's thread.
bool runWithProgress(QWidget* parent, const QString& label, const std::function<void(Progress&)>& job);

/// Test seam: while set, `hook` is called with each progress window as soon
/// as it exists, before its job starts (a test clicks "取 消" there).
void setProgressWindowHookForTesting(std::function<void(QProgressDialog&)> hook);

}  // namespace platform
