#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "store/study.h"

namespace store {

/// The writes of a study store, done in the order they were queued by a
/// thread of their own on a store of their own, so that no step of a
/// student waits on the disk (or on a server). push() returns at once.
/// The thread commits whatever is queued when it comes round in one
/// transaction (StudyStore::batch()), so that readers see it, and a second
/// thread then makes it durable (StudyStore::sync()) while the next writes
/// go on: a write queued is on the disk within a commit and a sync, in
/// practice well within a second, and destroying the queue writes and syncs
/// everything queued first.
///
/// The queue knows nothing of the engine: it takes a function that opens
/// the store it writes to (run on its thread), and writes are calls of the
/// StudyStore operations.
class StudyQueue {
public:
    using Opener = std::function<std::unique_ptr<StudyStore>()>;
    using Write = std::function<void(StudyStore&)>;
    /// Told (on the queue's thread) why a write or the opening failed. A
    /// write that fails is dropped; the others of its batch are still made.
    using Failed = std::function<void(const QString&)>;

    StudyQueue(Opener open, Failed failed);
    /// Writes and syncs everything queued, then ends both threads.
    ~StudyQueue();
    StudyQueue(const StudyQueue&) = delete;
    StudyQueue& operator=(const StudyQueue&) = delete;

    /// Queues `write`; it runs after every write queued before it. Returns
    /// its number in the queue (1, 2, ...).
    quint64 push(Write write);
    /// Waits until the writes up to number `upTo` are committed (or failed),
    /// so that a reader of the store sees them; they may not be synced yet.
    void waitWritten(quint64 upTo);
    /// The same for every write queued so far.
    void waitWritten();
    /// Waits until every write queued so far is also synced.
    void waitDurable();

private:
    void writeLoop();
    void syncLoop();

    Opener m_open;
    Failed m_failed;
    std::unique_ptr<StudyStore> m_store;
    std::mutex m_mutex;
    std::condition_variable m_wake;  ///< a write is queued, or the end
    std::condition_variable m_done;  ///< writes were committed or synced
    std::deque<Write> m_pending;
    quint64 m_pushed = 0;   ///< writes queued so far
    quint64 m_written = 0;  ///< of those, committed or failed
    quint64 m_durable = 0;  ///< of those, synced
    bool m_stopping = false;
    bool m_writerDone = false;
    std::thread m_writer;
    std::thread m_syncer;
};

}  // namespace store
