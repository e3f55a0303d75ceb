/*
 * Sends answers and hand-ins to the store from one background thread, in the order they were
 * queued, and keeps in a journal file what the store cannot take for now. Public methods put jobs
 * in m_jobs; loop() takes them out one by one and run() sends each directly or, while anything is
 * kept, appends it to the journal and perhaps sends that from the front. m_mutex guards the queue,
 * the kept list and the listeners, while the store, m_waiting and m_awaySince belong to the thread
 * alone. Callbacks run on that thread with the mutex released.
 */
#include "practice/logic/assignwriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/database.h"

namespace practice {

namespace {

// Ids and times are written as text, so that a value above 2^53 is not rounded by a reader that
// takes JSON numbers as doubles.
QString toLine(const AssignWrite& w) {
    QJsonObject o{
        {QStringLiteral("kind"),
         w.kind == AssignWrite::Kind::Answer ? QStringLiteral("answer") : QStringLiteral("handin")},
        {QStringLiteral("assignment"), QString::number(w.attempt.assignment)},
        {QStringLiteral("student"), w.attempt.student},
        {QStringLiteral("number"), w.attempt.number},
        {QStringLiteral("startedAt"), QString::number(w.attempt.startedAt)},
        {QStringLiteral("endsAt"), QString::number(w.attempt.endsAt)},
    };
    if (w.kind == AssignWrite::Kind::Answer) {
        o.insert(QStringLiteral("position"), w.answer.position);
        o.insert(QStringLiteral("given"), QJsonArray::fromStringList(w.answer.given));
    } else {
        o.insert(QStringLiteral("handedInAt"), QString::number(w.handedInAt));
        o.insert(QStringLiteral("bank"), w.bank);
    }
    // Compact output has no line breaks, and those inside strings are escaped; read() depends on
    // one write per line.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Gives nothing for a line that is no object, has an unknown kind, an unreadable assignment id or
// an answer position below 1. Other fields fall back: a missing number becomes 1, an unreadable
// time 0.
std::optional<AssignWrite> fromLine(const QByteArray& line) {
    const QJsonDocument doc = QJsonDocument::fromJson(line);
    if (!doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    const QString kind = o.value(QStringLiteral("kind")).toString();
    if (kind != QStringLiteral("answer") && kind != QStringLiteral("handin")) return std::nullopt;
    bool ok = false;
    AssignWrite w;
    w.kind = kind == QStringLiteral("answer") ? AssignWrite::Kind::Answer : AssignWrite::Kind::HandIn;
    w.attempt.assignment = o.value(QStringLiteral("assignment")).toString().toLongLong(&ok);
    if (!ok) return std::nullopt;
    w.attempt.student = o.value(QStringLiteral("student")).toString();
    w.attempt.number = o.value(QStringLiteral("number")).toInt(1);
    w.attempt.startedAt = o.value(QStringLiteral("startedAt")).toString().toLongLong();
    w.attempt.endsAt = o.value(QStringLiteral("endsAt")).toString().toLongLong();
    if (w.kind == AssignWrite::Kind::Answer) {
        w.answer.position = o.value(QStringLiteral("position")).toInt();
        for (const QJsonValue& v : o.value(QStringLiteral("given")).toArray()) w.answer.given << v.toString();
        if (w.answer.position < 1) return std::nullopt;
    } else {
        w.handedInAt = o.value(QStringLiteral("handedInAt")).toString().toLongLong();
        w.bank = o.value(QStringLiteral("bank")).toString();
    }
    return w;
}

store::DbError unwritable(const QString& path, const QString& why) {
    return store::DbError(QStringLiteral("无法把测试的答案暂存到文件 %1:%2。").arg(path, why));
}

// write() may take only part of the bytes: if 4096 of 5000 go out, the next round sends the 904
// left.
bool writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0) return false;
        done += n;
    }
    // The contents must be on the disk before write() renames the file over the old journal.
    return ::fsync(fd) == 0;
}

// The start and end times are left out: assignment, student and number identify an attempt.
bool sameAttempt(const store::Attempt& a, const store::Attempt& b) {
    return a.assignment == b.assignment && a.student == b.student && a.number == b.number;
}

bool unreachable(const store::DbError& e) { return e.failure() == store::Failure::Connection; }

}  // namespace

// A missing or unopenable file reads as an empty journal, and a damaged line is skipped without
// losing the others. The order of the lines is the order of sending.
QList<AssignWrite> AssignJournal::read() const {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QList<AssignWrite> out;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        if (auto w = fromLine(line)) out << *w;
    }
    return out;
}

// Replaces the whole journal: written to a side file, flushed, then renamed, so a crash on the way
// leaves the old journal complete.
void AssignJournal::write(const QList<AssignWrite>& writes) const {
    // An empty journal is no file at all; one that is already absent is no error.
    if (writes.isEmpty()) {
        if (QFile::exists(m_path) && !QFile::remove(m_path)) throw unwritable(m_path, QStringLiteral("无法删除"));
        return;
    }
    const QString folder = QFileInfo(m_path).absolutePath();
    if (!QDir().mkpath(folder)) throw unwritable(m_path, QStringLiteral("无法建立文件夹"));
    QStringList lines;
    for (const AssignWrite& w : writes) lines << toLine(w);
    // Beside the journal, because rename() replaces a file in one step only within the same file
    // system.
    const QByteArray part = QFile::encodeName(m_path + QStringLiteral(".part"));
    // The answers are the student's own: readable by the user only.
    const int fd = ::open(part.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw unwritable(m_path, QString::fromLocal8Bit(std::strerror(errno)));
    const bool written = writeAll(fd, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    // Saved now, since close() may overwrite errno before the message is made.
    const int error = errno;
    ::close(fd);
    // The rename is tried only after a full write; the message then uses the errno of the step
    // that failed.
    if (!written || ::rename(part.constData(), QFile::encodeName(m_path).constData()) != 0) {
        const int why = written ? errno : error;
        ::unlink(part.constData());
        throw unwritable(m_path, QString::fromLocal8Bit(std::strerror(why)));
    }
    // Flushes the folder entry too, or a power cut could undo the rename. A failure here is not
    // reported, as the journal itself is already in place.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

QString assignJournalPath(const QString& userFolder, const QString& dataKey) {
    // Sixteen hex digits of the hash make a valid folder name whatever characters the key has, and
    // keep the journals of different keys apart.
    const QByteArray key = QCryptographicHash::hash(dataKey.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return userFolder + QStringLiteral("/spool/") + QString::fromLatin1(key) + QStringLiteral("/assign.jsonl");
}

AssignWriter::AssignWriter(Opener open, const QString& journalPath)
    : m_open(std::move(open)), m_journal(journalPath), m_kept(m_journal.read()) {
    // Started in the body, when the members it uses are built. Writes left from an earlier run are
    // already in m_kept, but nothing is sent until a job arrives.
    m_thread = std::thread([this] { loop(); });
}

AssignWriter::~AssignWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    // Waits until loop() has emptied the queue, so writes queued before the end are still sent or
    // kept.
    m_thread.join();
}

void AssignWriter::setFailed(Failed failed) {
    std::lock_guard lock(m_mutex);
    m_failed = std::move(failed);
}

void AssignWriter::setReplayed(HandedIn replayed) {
    std::lock_guard lock(m_mutex);
    m_replayed = std::move(replayed);
}

void AssignWriter::saveAnswer(const store::Attempt& attempt, const store::GivenAnswer& answer) {
    {
        std::lock_guard lock(m_mutex);
        // Without a callback of its own, a refused answer is told through the failed listener.
        m_jobs.push_back({AssignWrite{AssignWrite::Kind::Answer, attempt, answer, 0, {}}, {}});
    }
    m_wake.notify_all();
}

void AssignWriter::handIn(const store::Attempt& attempt, qint64 handedInAt, const QString& bank, HandedIn done) {
    {
        std::lock_guard lock(m_mutex);
        // Queued behind the answers saved before it, so they reach the store first. The callback
        // runs on the writer's thread.
        m_jobs.push_back({AssignWrite{AssignWrite::Kind::HandIn, attempt, {}, handedInAt, bank}, std::move(done)});
    }
    m_wake.notify_all();
}

void AssignWriter::retry() {
    {
        std::lock_guard lock(m_mutex);
        if (m_kept.isEmpty()) return;
        // A job without a write only asks run() to send the journal.
        m_jobs.push_back({std::nullopt, {}});
    }
    m_wake.notify_all();
}

void AssignWriter::waitIdle() {
    std::unique_lock lock(m_mutex);
    // The busy flag is needed because a job leaves the queue before it runs. Calling this from one
    // of the writer's callbacks would wait forever, as the flag is still set then.
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

QList<AssignWrite> AssignWriter::journal() const {
    std::lock_guard lock(m_mutex);
    // Returns a copy, so callers can go through it without holding the lock.
    return m_kept;
}

// The last write for a position wins: "A" and later "C" at position 3 give one answer, "C".
QList<store::GivenAnswer> AssignWriter::keptAnswers(const store::Attempt& attempt) const {
    QList<store::GivenAnswer> out;
    for (const AssignWrite& w : journal()) {
        if (w.kind != AssignWrite::Kind::Answer || !sameAttempt(w.attempt, attempt)) continue;
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const store::GivenAnswer& a) { return a.position == w.answer.position; });
        if (same != out.end())
            *same = w.answer;
        else
            out << w.answer;
    }
    return out;
}

void AssignWriter::loop() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        // Reached with an empty queue only when stopping; jobs still queued are run first.
        if (m_jobs.empty()) break;  // stopping, everything done
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        // Set under the same lock as the removal, so waitIdle() cannot see an empty queue while
        // this job is still to run.
        m_busy = true;
        // run() takes the mutex itself, and saveAnswer() must not wait for a slow store.
        lock.unlock();
        run(job);
        lock.lock();
        m_busy = false;
        m_idle.notify_all();
    }
    // Closes the store on the thread that opened and used it.
    m_store.reset();
}

// Opens the store when first needed and again after an error has reset it. Because failures to
// open become connection failures, run() and sendJournal() keep the write without calling the
// failed listener.
store::AssignmentStore* AssignWriter::store() {
    if (!m_store) {
        try {
            m_store = m_open();
        } catch (const store::AssignError&) {
            throw;
        } catch (const store::DbError& e) {
            // A store that cannot be opened is away for now, whatever the
            // reason: what the student gave waits here.
            throw store::DbError(e.message(), e.code(), store::Failure::Connection);
        }
    }
    return m_store.get();
}

namespace {

HandInOutcome sendOne(store::AssignmentStore& s, const AssignWrite& w) {
    HandInOutcome outcome;
    if (w.kind == AssignWrite::Kind::Answer) {
        s.saveAnswer(w.attempt, w.answer);
        return outcome;
    }
    outcome.kind = HandInOutcome::Kind::Marked;
    outcome.marking = s.handIn(w.attempt, w.handedInAt);
    outcome.attempt = w.attempt;
    // Read again for what the store recorded with the hand-in; if the attempt is not listed, the
    // one sent stays.
    for (const store::Attempt& a : s.attempts(w.attempt.assignment, w.attempt.student))
        if (a.number == w.attempt.number) outcome.attempt = a;
    outcome.paper = s.paper(w.attempt.assignment, w.attempt.student);
    return outcome;
}

HandInOutcome refused(const QString& message) {
    HandInOutcome o;
    o.kind = HandInOutcome::Kind::Refused;
    o.message = message;
    return o;
}

}  // namespace

// With nothing kept, the write goes straight to the store and touches the journal only on failure.
// With something kept, it must queue behind, or an older answer sent later would overwrite a newer
// one.
void AssignWriter::run(Job& job) {
    bool keeping = false;
    {
        std::lock_guard lock(m_mutex);
        keeping = !m_kept.isEmpty();
    }
    if (keeping) {
        // Later writes follow the kept ones, in order. The store is tried
        // again on a retry, for a hand-in, and a while after it was last
        // away: not once per answer, each waiting for a dead server.
        if (job.write) keep(*job.write);
        bool stopping = false;
        {
            std::lock_guard lock(m_mutex);
            stopping = m_stopping;
        }
        // While stopping, the write is only kept, so that closing the program does not wait for a
        // server that is away.
        const bool tryNow = !stopping && (!job.write || job.done || !m_awaySince ||
                                          std::chrono::steady_clock::now() - *m_awaySince > kRetryAfter);
        // Set before the sending, so that report() can give this hand-in's result to its own
        // callback.
        if (job.done) m_waiting = Job{job.write, job.done};
        if (tryNow) sendJournal();
        if (m_waiting) {
            // Still kept: told so now, and of its marking once sent.
            m_waiting->done(*m_waiting->write, HandInOutcome{});
            m_waiting.reset();
        }
        return;
    }
    // A retry that finds nothing kept: an earlier job has sent the journal meanwhile.
    if (!job.write) return;
    const AssignWrite& w = *job.write;
    try {
        const HandInOutcome outcome = sendOne(*store(), w);
        if (job.done) job.done(w, outcome);
    } catch (const store::AssignError& e) {
        // A refusal is final, so the write is told of but not kept.
        if (job.done)
            job.done(w, refused(e.message()));
        else
            fail(e.message());
    } catch (const store::DbError& e) {
        m_store.reset();
        m_awaySince = std::chrono::steady_clock::now();
        // A lost connection is expected and passes silently; another database error is reported,
        // yet its write is kept all the same.
        if (!unreachable(e)) fail(e.message());
        // Kept before the callback hears of it, so a reader of journal() already finds the hand-in
        // there.
        keep(w);
        if (job.done) job.done(w, HandInOutcome{});
    }
}

bool AssignWriter::sendJournal() {
    // A copy is enough: only this thread changes m_kept once it runs, so the first entries are
    // still the same at the end.
    const QList<AssignWrite> kept = journal();
    qsizetype sent = 0;
    bool reachable = true;
    HandedIn replayed;
    {
        std::lock_guard lock(m_mutex);
        replayed = m_replayed;
    }
    for (const AssignWrite& w : kept) {
        try {
            const HandInOutcome outcome = sendOne(*store(), w);
            ++sent;
            if (w.kind == AssignWrite::Kind::HandIn) report(w, outcome, replayed);
        } catch (const store::AssignError& e) {
            // A rule refuses it now (the time and its grace ran out): it
            // never will be stored.
            ++sent;
            if (w.kind == AssignWrite::Kind::HandIn)
                report(w, refused(e.message()), replayed);
            else
                fail(e.message());
        } catch (const store::DbError& e) {
            m_store.reset();
            m_awaySince = std::chrono::steady_clock::now();
            if (!unreachable(e)) fail(e.message());
            reachable = false;
            // Stops at the first failure to keep the order: if the third of five fails, sent is 2
            // and the last three remain.
            break;
        }
    }
    if (reachable) m_awaySince.reset();
    if (sent > 0) {
        // Refused writes were counted as sent too, so one of them cannot block those behind it.
        const QList<AssignWrite> rest = kept.mid(sent);
        try {
            m_journal.write(rest);
        } catch (const store::DbError& e) {
            fail(e.message());
        }
        std::lock_guard lock(m_mutex);
        // Shortened even when the file could not be rewritten, so this run does not send them
        // twice.
        m_kept = rest;
    }
    return reachable;
}

void AssignWriter::report(const AssignWrite& w, const HandInOutcome& outcome, const HandedIn& replayed) {
    // Compares whole writes to tell the hand-in just made from older ones in the journal, whose
    // results go to the replayed listener.
    if (m_waiting && *m_waiting->write == w) {
        const HandedIn done = std::move(m_waiting->done);
        // Cleared before the call, so run() does not afterwards tell the same callback that the
        // hand-in is still kept.
        m_waiting.reset();
        done(w, outcome);
    } else if (replayed) {
        replayed(w, outcome);
    }
}

void AssignWriter::keep(const AssignWrite& write) {
    QList<AssignWrite> kept = journal();
    // Appended even if the position is already there; sent in order, the later answer reaches the
    // store last.
    kept << write;
    try {
        m_journal.write(kept);
    } catch (const store::DbError& e) {
        fail(e.message());
    }
    // Kept in memory for this run even when the file failed.
    std::lock_guard lock(m_mutex);
    m_kept = kept;
}

void AssignWriter::fail(const QString& why) {
    Failed failed;
    {
        std::lock_guard lock(m_mutex);
        // Copied out, so that the listener runs unlocked and may itself call methods that take the
        // mutex.
        failed = m_failed;
    }
    if (failed) failed(why);
}

}  // namespace practice
