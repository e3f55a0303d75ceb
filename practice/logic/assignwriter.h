#pragma once

#include <QList>
#include <QString>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "store/assign.h"

namespace practice {

/// A write of an assignment that waits on this computer: an answer, or a
/// hand-in with the time the student's PC made it.
struct AssignWrite {
    enum class Kind { Answer, HandIn };
    Kind kind = Kind::Answer;
    store::Attempt attempt;
    store::GivenAnswer answer;  ///< Answer
    qint64 handedInAt = 0;      ///< HandIn: when, by the store's clock
    QString bank;               ///< HandIn: the assignment's bank, for its result row

    bool operator==(const AssignWrite& o) const {
        return kind == o.kind && attempt.assignment == o.attempt.assignment && attempt.student == o.attempt.student &&
               attempt.number == o.attempt.number && answer == o.answer && handedInAt == o.handedInAt;
    }
};

/// The journal of the writes that could not reach the store, in the order
/// they were made: one JSON object a line in a file of the user's own data
/// folder, rewritten whole beside the old one, synced and renamed over it,
/// so that a crash leaves the old or the new file.
class AssignJournal {
public:
    explicit AssignJournal(QString path) : m_path(std::move(path)) {}
    const QString& path() const { return m_path; }
    /// The writes kept, in order; lines that are no write are skipped.
    QList<AssignWrite> read() const;
    /// Makes `writes` the journal (none: no file). Throws store::DbError
    /// naming the file.
    void write(const QList<AssignWrite>& writes) const;

private:
    QString m_path;
};

/// What became of a hand-in.
struct HandInOutcome {
    enum class Kind {
        Marked,   ///< stored and marked: `marking`, the attempt as marked, the paper
        Kept,     ///< the store cannot be reached: kept in the journal, sent later
        Refused,  ///< refused (AssignError) or failed: `message`
    };
    Kind kind = Kind::Kept;
    store::Marking marking;
    store::Attempt attempt;         ///< as marked (its time used)
    QList<store::PaperItem> paper;  ///< with the key when marking.keyShown
    QString message;
};

/// The writes of the assignments, made in order by a thread of their own
/// on a store of their own, so that no click waits on the network or on a
/// disk sync. A write that cannot reach the store (store::DbError with
/// Failure::Connection) goes to the journal, and so does every write after
/// it while the journal holds any; the journal is sent in order when the
/// store answers again: with a hand-in, on retry(), with the next write a
/// while after the store was last found away, and by a later run of the
/// program (the journal is a file). Ending keeps what is queued without
/// waiting for a store that is away. Sending a write twice stores
/// it once (the store's saveAnswer and handIn are idempotent).
class AssignWriter {
public:
    using Opener = std::function<std::unique_ptr<store::AssignmentStore>()>;
    /// Told on the writer's thread of the outcome of a hand-in.
    using HandedIn = std::function<void(const AssignWrite&, const HandInOutcome&)>;
    /// Told on the writer's thread why a write was dropped (refused by the
    /// store, or the journal cannot be written).
    using Failed = std::function<void(const QString&)>;

    AssignWriter(Opener open, const QString& journalPath);
    /// Makes (or keeps) every write queued, then ends the thread.
    ~AssignWriter();
    AssignWriter(const AssignWriter&) = delete;
    AssignWriter& operator=(const AssignWriter&) = delete;

    void setFailed(Failed failed);
    /// Told of hand-ins sent from the journal that no caller waits for (a
    /// hand-in of an earlier run).
    void setReplayed(HandedIn replayed);

    /// Queues an answer; returns at once.
    void saveAnswer(const store::Attempt& attempt, const store::GivenAnswer& answer);
    /// Queues the hand-in, after the answers queued before it; `done` is told
    /// its outcome on the writer's thread.
    void handIn(const store::Attempt& attempt, qint64 handedInAt, const QString& bank, HandedIn done);
    /// Sends the journal if the store answers; returns at once.
    void retry();
    /// Waits until everything queued so far is done (tests, the end).
    void waitIdle();

    /// The writes in the journal now.
    QList<AssignWrite> journal() const;
    /// The answers of `attempt` that wait in the journal, the latest per
    /// position.
    QList<store::GivenAnswer> keptAnswers(const store::Attempt& attempt) const;
    QString journalPath() const { return m_journal.path(); }

private:
    struct Job {
        std::optional<AssignWrite> write;  ///< none: a retry
        HandedIn done;
    };
    void loop();
    void run(Job& job);
    /// Sends the journal in order; false when the store cannot be reached.
    bool sendJournal();
    store::AssignmentStore* store();
    void keep(const AssignWrite& write);
    /// Tells the hand-in's caller, or the replay's receiver, its outcome.
    void report(const AssignWrite& w, const HandInOutcome& outcome, const HandedIn& replayed);
    void fail(const QString& why);

    Opener m_open;
    AssignJournal m_journal;
    std::unique_ptr<store::AssignmentStore> m_store;  ///< writer's thread only
    Failed m_failed;
    HandedIn m_replayed;
    std::optional<Job> m_waiting;  ///< a hand-in queued behind the journal
    /// When the store was last found away (none: since reached).
    std::optional<std::chrono::steady_clock::time_point> m_awaySince;
    static constexpr std::chrono::seconds kRetryAfter{15};

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    QList<AssignWrite> m_kept;  ///< the journal's writes, as on the disk
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

/// The journal of the assignments of the data `dataKey` names (the data
/// file's path, or the server and login) below the user's own data folder
/// `userFolder`: spool/<key>/assign.jsonl.
QString assignJournalPath(const QString& userFolder, const QString& dataKey);

}  // namespace practice
