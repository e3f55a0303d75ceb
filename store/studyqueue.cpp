/*
 * Passes queued writes through two threads: the writer takes the whole pending queue and commits
 * it as one batch, and the syncer then flushes what was committed. Counters under m_mutex track
 * progress, with m_durable <= m_written <= m_pushed, and the waiting calls compare against them.
 * Both threads use the one m_store, so its sync() must bear a batch() running beside it.
 */
#include "store/studyqueue.h"

#include <exception>

#include "store/database.h"

namespace store {

namespace {

QString whyFailed(const std::exception& e) {
    if (const auto* db = dynamic_cast<const DbError*>(&e)) return db->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

StudyQueue::StudyQueue(Opener open, Failed failed) : m_open(std::move(open)), m_failed(std::move(failed)) {
    m_writer = std::thread([this] { writeLoop(); });
    m_syncer = std::thread([this] { syncLoop(); });
}

StudyQueue::~StudyQueue() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_writer.join();
    m_syncer.join();
    m_store.reset();
}

quint64 StudyQueue::push(Write write) {
    quint64 number = 0;
    {
        const std::lock_guard lock(m_mutex);
        m_pending.push_back(std::move(write));
        number = ++m_pushed;
    }
    m_wake.notify_all();
    return number;
}

void StudyQueue::waitWritten(quint64 upTo) {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_written >= upTo; });
}

void StudyQueue::waitWritten() {
    quint64 upTo = 0;
    {
        const std::lock_guard lock(m_mutex);
        upTo = m_pushed;
    }
    waitWritten(upTo);
}

void StudyQueue::waitDurable() {
    std::unique_lock lock(m_mutex);
    // Fixed on entry, so that writes pushed during the wait do not prolong it.
    const quint64 target = m_pushed;
    m_done.wait(lock, [&] { return m_durable >= target; });
}

void StudyQueue::writeLoop() {
    try {
        m_store = m_open();
    } catch (const std::exception& e) {
        m_failed(whyFailed(e));
    }
    for (;;) {
        std::deque<Write> batch;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return !m_pending.empty() || m_stopping; });
            // Stopping ends the loop only once nothing is pending, so writes queued before the
            // destructor ran are still made.
            if (m_pending.empty()) break;
            batch.swap(m_pending);
        }
        // When the opening failed, the batch is dropped but still counted below, or waitWritten()
        // would block for good.
        if (m_store) {
            try {
                m_store->batch([&] {
                    for (const Write& write : batch) write(*m_store);
                });
            } catch (const std::exception&) {
                // One write failed and took the others back with it: each
                // again on its own, so that only the failing ones are lost.
                for (const Write& write : batch) {
                    try {
                        // A write that already ran in the failed batch runs again here, so it must
                        // bear a second call.
                        m_store->batch([&] { write(*m_store); });
                    } catch (const std::exception& e) {
                        m_failed(whyFailed(e));
                    }
                }
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_written += batch.size();
        }
        m_wake.notify_all();
        m_done.notify_all();
    }
    {
        const std::lock_guard lock(m_mutex);
        // Set after the last batch is counted, so that the syncer still flushes it before it ends.
        m_writerDone = true;
    }
    m_wake.notify_all();
}

void StudyQueue::syncLoop() {
    for (;;) {
        quint64 target = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_written > m_durable || m_writerDone; });
            if (m_written == m_durable && m_writerDone) break;
            // Read before sync() starts: with 5 written now and 8 by the time it returns,
            // m_durable becomes 5 and the loop comes round again for the other 3.
            target = m_written;
        }
        // m_store is set before the first write is counted and kept until
        // both threads have ended.
        if (m_store) {
            try {
                m_store->sync();
            } catch (const std::exception& e) {
                m_failed(whyFailed(e));
            }
        }
        {
            const std::lock_guard lock(m_mutex);
            m_durable = target;
        }
        m_done.notify_all();
    }
}

}  // namespace store
