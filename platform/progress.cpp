/*
 * Runs a job on a worker thread while the calling thread stays in a local event loop that keeps
 * the progress window responsive. The Progress object carries the counts one way and the cancel
 * request the other; a timer polls the counts, so the job never touches the window. Both it and
 * the stored exception live on the caller's stack, so the worker must have ended before
 * runWithProgress() returns.
 */
#include "platform/progress.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <exception>
#include <memory>

namespace platform {

namespace {
std::function<void(QProgressDialog&)>& windowHook() {
    static std::function<void(QProgressDialog&)> hook;
    return hook;
}
}  // namespace

void setProgressWindowHookForTesting(std::function<void(QProgressDialog&)> hook) { windowHook() = std::move(hook); }

bool runWithProgress(QWidget* parent, const QString& label, const std::function<void(Progress&)>& job) {
    Progress progress;
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            job(progress);
        } catch (...) {
            // An exception leaving the thread's function would end the process, so it is kept for
            // the caller's thread.
            failure = std::current_exception();
        }
    }));

    QProgressDialog window(label, QStringLiteral("取 消"), 0, 0, parent);
    window.setObjectName(QStringLiteral("dlgProgress"));
    window.setWindowTitle(QStringLiteral("提 示"));
    window.setWindowModality(Qt::WindowModal);
    window.setAutoClose(false);
    window.setAutoReset(false);
    // Shown only when the work is not over at once, so that quick work does
    // not flash a window.
    window.setMinimumDuration(400);
    window.setValue(0);
    QObject::connect(&window, &QProgressDialog::canceled, &window, [&] {
        progress.cancel();
        window.setLabelText(QStringLiteral("正在取消…"));
        if (auto* button = window.findChild<QPushButton*>()) button->setEnabled(false);
    });

    if (windowHook()) windowHook()(window);

    QEventLoop loop;
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &window, [&] {
        const qint64 total = progress.total();
        const qint64 done = progress.done();
        // The bar counts in thousandths: its range is an int.
        if (total > 0) {
            window.setMaximum(1000);
            // 250 of 2000 steps gives 125; the cap of 999 keeps the bar short of its end while the
            // job still runs.
            window.setValue(int(std::clamp<qint64>(done * 1000 / total, 0, 999)));
        }
    });
    tick.start();
    worker->start();
    // The quit arrives through this thread's event queue, so one sent between this check and
    // exec() still ends the loop.
    if (!worker->isFinished()) loop.exec();
    worker->wait();
    tick.stop();
    window.hide();
    // Tested before the failure, so an exception thrown after a cancel is dropped; a job that
    // completed despite the cancel also gives false.
    if (progress.cancelled()) return false;
    if (failure) std::rethrow_exception(failure);
    return true;
}

}  // namespace platform
