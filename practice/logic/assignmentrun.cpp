/*
 * Lists a bank's open assignments for a student, starts or resumes an attempt, and translates
 * between the option letters the student sees and those the store keeps. Assignments::begin reads
 * the attempt, paper, answers and store time and hands them to an AssignmentRun, which then works
 * from memory and passes answers and the hand-in to the AssignWriter both share. Results that
 * arise on a pool thread or the writer's thread are posted to a context object, through small
 * mutex-guarded records that can outlive their owners.
 */
#include "practice/logic/assignmentrun.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRandomGenerator>
#include <QThreadPool>
#include <QtEndian>
#include <algorithm>

#include "platform/clock.h"
#include "practice/logic/grading.h"
#include "practice/logic/question.h"
#include "store/database.h"

namespace practice {

namespace {

const QString kShownLetters = QStringLiteral("ABCD");

/// A choice's letters as the store keeps them: one text of the letters in
/// A-D order; none when nothing is ticked.
QStringList givenLetters(const QString& letters) {
    if (letters.isEmpty()) return {};
    // One element for the whole choice, not one per letter: "AC" is kept as {"AC"}.
    return {letters};
}

// Decides which half of Shown is filled, the blanks or the letters; the constructor and save()
// must agree on it.
bool answeredInBlanks(const QString& type) { return optionCount(questionType(type)) == 0; }

}  // namespace

// An attempt not handed in wins over any score: handed-in scores 70 and 86 give 86, but with a
// third attempt still running the row says so instead.
AssignmentRow assignmentRow(const store::Assignment& a, const QList<store::Attempt>& attempts) {
    AssignmentRow row;
    row.assignment = a;
    row.title = a.title;
    // closesAt counts milliseconds since the epoch; the text is in the PC's local time zone.
    row.closes = QDateTime::fromMSecsSinceEpoch(a.rules.closesAt).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
    // Zero or fewer minutes means untimed, the same test as AssignmentRun::untimed().
    row.limit = a.rules.minutes > 0 ? QStringLiteral("%1 分钟").arg(a.rules.minutes) : QStringLiteral("不限时");
    std::optional<int> best;
    bool running = false;
    for (const store::Attempt& at : attempts) {
        if (!at.handedIn)
            running = true;
        else if (!best || at.score > *best)
            best = at.score;
    }
    if (running)
        row.state = QStringLiteral("作答中");
    else if (best)
        row.state = QStringLiteral("已交卷 (%1)").arg(*best);
    else
        row.state = QStringLiteral("未开始作答");
    return row;
}

QString scoreText(const store::Marking& marking) {
    return QStringLiteral("%1 / %2").arg(marking.score).arg(marking.total);
}

QString markingRating(const store::Marking& marking) { return cj(marking.score, marking.total); }

QStringList seededOptionOrder(const store::Attempt& attempt, int position, const QString& type) {
    const int count = optionCount(questionType(type));
    QStringList order;
    for (int i = 0; i < count; ++i) order << kShownLetters.mid(i, 1);
    if (count < 2) return order;
    // A stable seed: the same on every run and every PC for this attempt.
    const QByteArray key = QStringLiteral("%1/%2/%3/%4")
                               .arg(attempt.assignment)
                               .arg(attempt.student.trimmed())
                               .arg(attempt.number)
                               .arg(position)
                               .toUtf8();
    // Hashed so that neighbouring positions, whose keys differ in one digit, still get unrelated
    // seeds. Changing the key's parts or their order would reshuffle attempts already under way.
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
    // The first four digest bytes are read in a fixed byte order, so the seed does not depend on
    // the processor.
    QRandomGenerator gen(qFromLittleEndian<quint32>(digest.constData()));
    // A Fisher-Yates shuffle from the end; bounded() excludes its limit, so i may also stay in
    // place. With ABCD, draws of 1, 0 and 1 give ADCB, then CDAB, then CDAB again: what the
    // student sees as A is the stored C.
    for (int i = count - 1; i > 0; --i) order.swapItemsAt(i, int(gen.bounded(quint32(i + 1))));
    return order;
}

AssignmentRun::AssignmentRun(std::shared_ptr<AssignWriter> writer, store::Assignment assignment, store::Attempt attempt,
                             QList<store::PaperItem> paper, const QList<store::GivenAnswer>& given, qint64 storeNow,
                             quint32 tick)
    : m_writer(std::move(writer)),
      m_assignment(std::move(assignment)),
      m_attempt(std::move(attempt)),
      m_paper(std::move(paper)),
      m_storeNow(storeNow),
      m_tick(tick) {
    // item() and optionOrder() index by position - 1, so the paper must be in order, with
    // positions running from 1 without a gap.
    std::sort(m_paper.begin(), m_paper.end(),
              [](const store::PaperItem& a, const store::PaperItem& b) { return a.position < b.position; });
    // The orders must be complete before the given answers are taken in below, because
    // displayedLetters() reads them.
    for (int p = 1; p <= n(); ++p) {
        const QString& type = item(p).question.type;
        if (m_assignment.rules.shuffleOptions) {
            m_orders << seededOptionOrder(m_attempt, p, type);
        } else {
            QStringList order;
            for (int i = 0; i < optionCount(questionType(type)); ++i) order << kShownLetters.mid(i, 1);
            m_orders << order;
        }
    }
    for (const store::GivenAnswer& a : given) {
        // An answer to a position outside the paper is dropped; item() would index past the list.
        if (a.position < 1 || a.position > n()) continue;
        if (answeredInBlanks(item(a.position).question.type))
            m_given.insert(a.position, {QString(), a.given});
        else
            m_given.insert(a.position, {displayedLetters(a.position, a.given.join(QString())), {}});
    }
}

// The writer's callback holds the relay and not the run, so it may come after the run is gone.
// Under the lock it has either posted its result already or finds no target.
AssignmentRun::~AssignmentRun() {
    std::lock_guard lock(m_relay->mutex);
    m_relay->target = nullptr;
}

// Empty for a question never saved; one saved with nothing ticked gives a Shown with empty
// letters.
std::optional<AssignmentRun::Shown> AssignmentRun::given(int position) const {
    const auto found = m_given.constFind(position);
    if (found == m_given.cend()) return std::nullopt;
    return *found;
}

// With the order CDAB, the displayed "AD" picks the stored C and B and comes back as "BC".
QString AssignmentRun::storedLetters(int position, const QString& displayed) const {
    const QStringList& order = optionOrder(position);
    QString out;
    for (int i = 0; i < order.size(); ++i)
        if (displayed.contains(kShownLetters[i])) out += order[i];
    // The letters were gathered by displayed position, which under a shuffle is not A-D order.
    std::sort(out.begin(), out.end());
    return out;
}

// The inverse of storedLetters(): with the order CDAB, "BC" gives "AD". Walking the displayed
// positions already yields A-D order, so no sort is needed.
QString AssignmentRun::displayedLetters(int position, const QString& stored) const {
    const QStringList& order = optionOrder(position);
    QString out;
    for (int i = 0; i < order.size(); ++i)
        if (stored.contains(order[i])) out += kShownLetters[i];
    return out;
}

void AssignmentRun::save(int position, const QString& displayed, const QStringList& blanks) {
    if (position < 1 || position > n()) return;
    store::GivenAnswer answer;
    answer.position = position;
    if (answeredInBlanks(item(position).question.type)) {
        answer.given = blanks;
        m_given.insert(position, {QString(), blanks});
    } else {
        answer.given = givenLetters(storedLetters(position, displayed));
        // Goes back through the stored letters, so memory holds what a resumed attempt would read:
        // ticks given as "DA" are kept as "AD".
        m_given.insert(position, {displayedLetters(position, answer.given.join(QString())), {}});
    }
    m_writer->saveAnswer(m_attempt, answer);
}

int AssignmentRun::secondsLeft(quint32 tick) const {
    // The unsigned 32-bit difference stays right when the tick counter wraps: from 4294967000 to
    // 704 is 1000 ms. It holds for runs shorter than about 49 days.
    const qint64 left = m_attempt.endsAt - m_storeNow - qint64(quint32(tick - m_tick));
    // Rounds up, so 0 appears only when the time is really over: 1 ms left shows 1, 1001 ms shows
    // 2.
    return left <= 0 ? 0 : int((left + 999) / 1000);
}

qint64 AssignmentRun::elapsedMs(quint32 tick) const {
    // Counts from the attempt's own start, so a resumed attempt includes the time before this run
    // began.
    return qMax<qint64>(0, m_storeNow - m_attempt.startedAt + qint64(quint32(tick - m_tick)));
}

void AssignmentRun::handIn(quint32 tick, QObject* context, std::function<void(const HandInOutcome&)> done) {
    // The PC's time of the hand-in on the store's clock: the store's time at
    // the start and the PC's ticks since, whatever the PC's clock says.
    const qint64 handedInAt = m_storeNow + qint64(quint32(tick - m_tick));
    {
        std::lock_guard lock(m_relay->mutex);
        // Set before the job is queued, since the writer's thread may finish it before this method
        // returns.
        m_relay->target = context;
    }
    m_writer->handIn(m_attempt, handedInAt, m_assignment.bank,
                     [relay = m_relay, done = std::move(done)](const AssignWrite&, const HandInOutcome& outcome) {
                         // Held until the call is posted, so the run's destructor cannot clear the
                         // target between the check and its use.
                         std::lock_guard lock(relay->mutex);
                         if (!relay->target) return;
                         QMetaObject::invokeMethod(
                             relay->target, [done, outcome] { done(outcome); }, Qt::QueuedConnection);
                     });
}

// Only the questions are replaced; the option orders and given answers stay, so the marked paper
// looks as it did. An entry whose position or question id does not match is ignored.
void AssignmentRun::takeKey(const QList<store::PaperItem>& paper) {
    for (const store::PaperItem& p : paper)
        if (p.position >= 1 && p.position <= n() && p.question.id == item(p.position).question.id)
            m_paper[p.position - 1] = p;
}

store::ResultRow markedRow(const store::Marking& marking, int questions, const QString& name, const QString& bank,
                           qint64 elapsedMs) {
    // The values are positional and must follow the order of ResultRow's members.
    return store::ResultRow{name,
                            bank,
                            questions,
                            markingRating(marking),
                            marking.right,
                            marking.wrong,
                            platform::formatElapsed(elapsedMs)};
}

QList<TestAnswer> paperAnswers(const QList<store::PaperItem>& paper, const store::Marking& marking) {
    QList<TestAnswer> out;
    for (const store::PaperItem& p : paper) {
        if (p.question.id.isEmpty()) continue;
        // A position beyond the marking's list counts as wrong rather than reading past its end.
        const bool right = p.position >= 1 && p.position <= marking.correct.size() && marking.correct[p.position - 1];
        out.append({{p.question.id, store::stemHash(p.question.stem), p.question.chapter}, right});
    }
    return out;
}

QList<TestAnswer> AssignmentRun::testAnswers(const store::Marking& marking) const {
    return paperAnswers(m_paper, marking);
}

// The opener is copied into m_open before it is moved into the writer, which relies on m_open
// being declared first. It is called on this thread, the writer's and pool threads, so it must
// bear that.
Assignments::Assignments(Opener open, const QString& journalPath)
    : m_open(open), m_writer(std::make_shared<AssignWriter>(std::move(open), journalPath)) {}

namespace {

// A hand-in of the student's at `id` waits in the journal.
bool handedInHere(const AssignWriter& writer, qint64 id, const QString& student) {
    // Matches the assignment and the trimmed name but not the attempt number, so a waiting hand-in
    // of any attempt counts.
    for (const AssignWrite& w : writer.journal())
        if (w.kind == AssignWrite::Kind::HandIn && w.attempt.assignment == id &&
            w.attempt.student.trimmed() == student.trimmed())
            return true;
    return false;
}

}  // namespace

QList<AssignmentRow> readAssignmentRows(store::AssignmentStore& s, const AssignWriter& writer, const QString& bank,
                                        const QString& student) {
    QList<AssignmentRow> out;
    for (const store::Assignment& a : s.openAssignments(bank)) {
        out << assignmentRow(a, s.attempts(a.id, student));
        // Overrides the state from the store, which has not yet received this hand-in.
        if (handedInHere(writer, a.id, student)) out.last().state = QStringLiteral("已交卷 (待提交)");
    }
    return out;
}

Assignments::~Assignments() {
    // Runs and pool readings share the writer, so it may go on working after this object and must
    // not call back into its listeners.
    m_writer->setReplayed({});
    m_writer->setFailed({});
    std::lock_guard lock(m_readings->mutex);
    m_readings->gone = true;
}

void Assignments::readRows(const QString& bank, const QString& student, QObject* context, RowsRead done) {
    quint64 number = 0;
    {
        std::lock_guard lock(m_readings->mutex);
        // Makes this the wanted reading. If reading 2 is asked for while 1 is slow, 1 finds latest
        // at 2 and its rows are dropped, whichever finishes first.
        number = ++m_readings->latest;
    }
    QObject* target = context;
    // Captures copies and shared pointers, never this, because the object may be gone before the
    // pool gets to the task.
    QThreadPool::globalInstance()->start([open = m_open, writer = m_writer, readings = m_readings, number, bank,
                                          student, target, done = std::move(done)] {
        QList<AssignmentRow> rows;
        QString problem;
        try {
            const std::unique_ptr<store::AssignmentStore> s = open();
            rows = readAssignmentRows(*s, *writer, bank, student);
        } catch (const basics::Error& e) {
            problem = e.message();
        }
        // Held while posting: the destructor waits for it, so the target still exists at this
        // point.
        std::lock_guard lock(readings->mutex);
        if (readings->gone) return;
        QMetaObject::invokeMethod(
            target,
            [readings, number, rows, problem, done] {
                {
                    // Checked again on the context's thread, as the object may have ended or a
                    // newer reading begun since the posting.
                    std::lock_guard inner(readings->mutex);
                    if (readings->gone || readings->latest != number) return;
                }
                // Called with the lock released, since done may ask for another reading, which
                // takes the same mutex.
                done(rows, problem);
            },
            Qt::QueuedConnection);
    });
}

store::AssignmentStore& Assignments::store() {
    // If opening throws, m_store stays empty and the next call tries again.
    if (!m_store) m_store = m_open();
    return *m_store;
}

template <typename F>
auto Assignments::reading(F f) -> decltype(f(std::declval<store::AssignmentStore&>())) {
    try {
        return f(store());
    } catch (const store::AssignError&) {
        // A refusal by a rule says nothing against the connection, so the store stays open.
        throw;
    } catch (const store::DbError& e) {
        // Opened again next time: a server may answer again.
        if (e.failure() == store::Failure::Connection) m_store.reset();
        throw;
    }
}

QList<AssignmentRow> Assignments::rows(const QString& bank, const QString& student) {
    return reading([&](store::AssignmentStore& s) { return readAssignmentRows(s, *m_writer, bank, student); });
}

std::unique_ptr<AssignmentRun> Assignments::begin(const store::Assignment& a, const QString& student, quint32 tick) {
    // The answers on their way are read back with the others.
    m_writer->waitIdle();
    // Checked before the store is touched: it does not know of the waiting hand-in and would go on
    // with the attempt or start another.
    if (handedInHere(*m_writer, a.id, student))
        throw store::AssignError(QStringLiteral("这次测试已经交卷,答案暂存在本机,连接恢复后自动提交。"));
    return reading([&](store::AssignmentStore& s) {
        const store::Attempt attempt = s.start(a.id, student);
        const QList<store::PaperItem> paper = s.paper(a.id, student);
        QList<store::GivenAnswer> given = s.answers(attempt);
        // The answers still waiting here are later than the stored ones.
        for (const store::GivenAnswer& kept : m_writer->keptAnswers(attempt)) {
            // A kept answer replaces the stored one at its position, or is added where the store
            // has none.
            auto same = std::find_if(given.begin(), given.end(),
                                     [&](const store::GivenAnswer& g) { return g.position == kept.position; });
            if (same != given.end())
                *same = kept;
            else
                given << kept;
        }
        const qint64 now = s.now();
        return std::make_unique<AssignmentRun>(m_writer, a, attempt, paper, given, now, tick);
    });
}

}  // namespace practice
