/*
 * Keeps assignments, their frozen papers, the students' attempts and the answers in four SQL
 * tables, and applies the rules on who may start, save and hand in. publish() stores a paper,
 * start() opens or resumes an attempt on it, saveAnswer() fills in answers, and handIn() or
 * settleOverdue() closes the attempt through markAttempt(), which writes the scores that the
 * teacher's summaries later read. The methods share one connection and a table prefix, and keep no
 * attempt in memory: each call reads the stored row again, so the caller's Attempt serves only to
 * find it. A step that checks a rule and then writes does both in one transaction, and a broken
 * rule leaves through refuse() or a direct AssignError.
 */
#include "store/assignsql.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <algorithm>

#include "basics/text.h"
#include "store/dialect.h"
#include "store/questiontype.h"

namespace store {

namespace {

// The layout of data/assign.db, in PRAGMA user_version. A file of a later
// version was made by a newer program and is not touched.
constexpr int kAssignVersion = 1;

// openFile() runs this only on an empty file at user_version 0, so a change here does not reach
// files that already exist. In attempts, limit_at is 0 for an untimed attempt; in answers, correct
// stays NULL until the attempt is marked. The paper table holds copies of the question texts, so
// marking does not depend on the bank.
const char* const kFileSchema = R"(
CREATE TABLE assignments(
  id INTEGER PRIMARY KEY, title TEXT NOT NULL, bank TEXT NOT NULL,
  opens_at INTEGER NOT NULL, closes_at INTEGER NOT NULL, minutes INTEGER NOT NULL,
  shuffle INTEGER NOT NULL, reveal INTEGER NOT NULL, several INTEGER NOT NULL,
  created_at INTEGER NOT NULL, questions INTEGER NOT NULL, total_points INTEGER NOT NULL);
CREATE TABLE paper(
  assignment INTEGER NOT NULL, position INTEGER NOT NULL, points INTEGER NOT NULL,
  qid TEXT NOT NULL, stem TEXT NOT NULL, answer TEXT NOT NULL, a TEXT NOT NULL, b TEXT NOT NULL,
  c TEXT NOT NULL, d TEXT NOT NULL, chapter TEXT NOT NULL, type TEXT NOT NULL, analysis TEXT NOT NULL,
  picture TEXT NOT NULL, PRIMARY KEY(assignment, position)) WITHOUT ROWID;
CREATE TABLE attempts(
  assignment INTEGER NOT NULL, login TEXT NOT NULL DEFAULT '', student TEXT NOT NULL, number INTEGER NOT NULL,
  started_at INTEGER NOT NULL, limit_at INTEGER NOT NULL,
  handed_in INTEGER NOT NULL DEFAULT 0, handed_in_at INTEGER NOT NULL DEFAULT 0, received_at INTEGER NOT NULL DEFAULT 0,
  score INTEGER NOT NULL DEFAULT 0, correct INTEGER NOT NULL DEFAULT 0, wrong INTEGER NOT NULL DEFAULT 0,
  seconds INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY(assignment, login, student, number)) WITHOUT ROWID;
CREATE TABLE answers(
  assignment INTEGER NOT NULL, login TEXT NOT NULL DEFAULT '', student TEXT NOT NULL, number INTEGER NOT NULL,
  position INTEGER NOT NULL, given TEXT NOT NULL, at INTEGER NOT NULL, correct INTEGER,
  PRIMARY KEY(assignment, login, student, number, position)) WITHOUT ROWID;
)";

// assignmentFrom() reads these columns by index, so the order here and the indexes there must
// change together.
const char* const kAssignmentColumns =
    "id, title, bank, opens_at, closes_at, minutes, shuffle, reveal, several, created_at, questions, total_points";

// Reads a row selected with kAssignmentColumns. A stored reveal of 1 means AfterClose and any
// other number AfterHandIn, the reverse of what publish() binds.
Assignment assignmentFrom(const Statement& st) {
    Assignment a;
    a.id = st.integer(0);
    a.title = st.text(1);
    a.bank = st.text(2);
    a.rules.opensAt = st.integer(3);
    a.rules.closesAt = st.integer(4);
    a.rules.minutes = int(st.integer(5));
    a.rules.shuffleOptions = st.integer(6) != 0;
    a.rules.reveal = st.integer(7) == 1 ? Reveal::AfterClose : Reveal::AfterHandIn;
    a.rules.severalAttempts = st.integer(8) != 0;
    a.createdAt = st.integer(9);
    a.questions = int(st.integer(10));
    a.totalPoints = int(st.integer(11));
    return a;
}

QString assignFileUnusable(const QString& path, const QString& why) {
    return QStringLiteral("测试文件 %1 无法使用:%2").arg(QDir::toNativeSeparators(path), why);
}

// Stored times count from 1970 in UTC; the text shows them in this computer's local time, for the
// messages of refuse().
QString timeText(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// Takes the list by value because it sorts it. With an odd count the middle value is the median
// (7, 8, 10 gives 8); with an even count it is the mean of the middle two (7, 10 gives 8.5),
// divided by 2.0 so that the half is kept.
double medianOf(QList<int> values) {
    if (values.isEmpty()) return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

// How a wrong answer reads in the teacher's window.
QString givenText(const QString& stored) { return splitGiven(stored).join(QLatin1Char('|')); }

}  // namespace

// On a server the tables live in a schema of their own, so their names need its prefix; on a file
// the prefix stays empty.
AssignSql::AssignSql(std::unique_ptr<Database> db) : m_db(std::move(db)) {
    if (m_db->dialect().isServer()) m_prefix = QStringLiteral("qbank_assign.");
}

AssignSql::~AssignSql() = default;

// Opens the file and brings it to the current layout. The version number decides: a higher one is
// refused, 0 means a new file that gets the schema, and the current one is used as it is.
Database AssignSql::openFile(const QString& path) {
    Database db = [&] {
        try {
            // A failure to open is thrown again with the path in the message, keeping the original
            // error code for callers that look at it.
            return Database(path);
        } catch (const DbError& e) {
            throw DbError(assignFileUnusable(path, e.message()), e.code());
        }
    }();
    Statement version(db, QStringLiteral("PRAGMA user_version"));
    const qint64 found = version.step() ? version.integer(0) : 0;
    // Ends the read, so that no statement is still open on the connection when the transaction and
    // the journal mode change follow.
    version.reset();
    if (found > kAssignVersion)
        throw DbError(assignFileUnusable(path, QStringLiteral("它由更新版本的程序建立,本程序无法读写它")));
    if (found == 0) {
        Transaction transaction(db);
        // A database of another kind may also have user_version 0. Finding anything in its
        // catalogue means the file is not new, and it is refused before a table is added to it.
        if (db.query(QStringLiteral("SELECT count(*) FROM sqlite_master")).firstInt() > 0)
            throw DbError(assignFileUnusable(path, QStringLiteral("它不是测试文件")));
        db.exec(QString::fromUtf8(kFileSchema));
        // The version is set in the same transaction as the tables, so an interrupted creation
        // leaves neither and the next opening starts afresh.
        db.exec(QStringLiteral("PRAGMA user_version=%1").arg(kAssignVersion));
        transaction.commit();
    }
    // Commits go into a write-ahead log, each waiting for the disk: a class
    // handing in at once waits for one sync each rather than several. A
    // file that cannot take the log (a read-only folder) is read as it is.
    try {
        // SQLite cannot switch to the write-ahead log inside a transaction, so this has to come
        // after the commit above.
        db.exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    } catch (const DbError&) {
    }
    // Unlike the journal mode, which the file remembers, this setting belongs to the connection
    // and must be made at every opening.
    db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    return db;
}

// Table names cannot be bound as parameters, so the statements take them from here as text; the
// names passed in are literals of this code.
QString AssignSql::table(const char* name) const { return m_prefix + QLatin1String(name); }

// The file has no clock of its own, so this computer's stands in for it. The rules below take
// their time from here, not from the caller.
qint64 AssignSql::now() { return QDateTime::currentMSecsSinceEpoch(); }

// The query must name attempts t and assignments a. The end of an attempt is worked out at each
// reading rather than stored, so moving the close also moves the end of running attempts: with
// limit_at 61000 and a close at 50000 the attempt ends at 50000, and with limit_at 0 it ends at
// the close whatever that is.
QString AssignSql::attemptColumns() {
    return QStringLiteral(
        "t.assignment, t.student, t.number, t.started_at, "
        "CASE WHEN t.limit_at = 0 OR t.limit_at > a.closes_at THEN a.closes_at ELSE t.limit_at END, "
        "t.handed_in, t.handed_in_at, t.score, t.correct, t.wrong, t.seconds");
}

// The indexes follow attemptColumns(); index 4 is the computed end, not the stored limit_at.
Attempt AssignSql::attemptFrom(const Statement& st) {
    Attempt t;
    t.assignment = st.integer(0);
    t.student = st.text(1);
    t.number = int(st.integer(2));
    t.startedAt = st.integer(3);
    t.endsAt = st.integer(4);
    t.handedIn = st.integer(5) != 0;
    t.handedInAt = st.integer(6);
    t.score = int(st.integer(7));
    t.right = int(st.integer(8));
    t.wrong = int(st.integer(9));
    t.seconds = int(st.integer(10));
    return t;
}

// Serves both the SELECTs read by itemFrom() and the INSERT in publish(), so a change of order
// must be made in all three places.
QString AssignSql::itemColumns() {
    return QStringLiteral("position, points, qid, stem, answer, a, b, c, d, chapter, type, analysis, picture");
}

// Expects the order of itemColumns(), where the four options lie side by side at indexes 5 to 8.
PaperItem AssignSql::itemFrom(const Statement& st) {
    PaperItem item;
    item.position = int(st.integer(0));
    item.points = int(st.integer(1));
    Question& q = item.question;
    q.id = st.text(2);
    q.stem = st.text(3);
    q.answer = st.text(4);
    for (int i = 0; i < 4; ++i) q.options[size_t(i)] = st.text(5 + i);
    q.chapter = st.text(9);
    q.type = st.text(10);
    q.analysis = st.text(11);
    q.picture = st.text(12);
    return item;
}

// ---- The teacher

qint64 AssignSql::publish(const Assignment& a, const QList<PaperItem>& paper) {
    // The checks run before the transaction opens, so a refused assignment touches nothing. The
    // ID, the creation time, the number of questions and the total points are worked out here;
    // what `a` holds for them is ignored.
    const QString title = basics::trim(a.title);
    if (title.isEmpty()) throw AssignError(QStringLiteral("请填写测试的标题"));
    if (paper.isEmpty()) throw AssignError(QStringLiteral("测试中没有题目"));
    if (a.rules.closesAt <= a.rules.opensAt) throw AssignError(QStringLiteral("截止时间必须晚于开放时间"));
    if (a.rules.minutes < 0) throw AssignError(QStringLiteral("限时不能为负数"));
    int total = 0;
    for (const PaperItem& item : paper) {
        if (item.points < 0) throw AssignError(QStringLiteral("分值不能为负数"));
        total += item.points;
    }
    Transaction transaction(db());
    Statement insert(db(), QStringLiteral("INSERT INTO %1(title, bank, opens_at, closes_at, minutes, shuffle, reveal, "
                                          "several, created_at, questions, total_points) "
                                          "VALUES(?,?,?,?,?,?,?,?,?,?,?) RETURNING id")
                               .arg(table("assignments")));
    insert.bind(1, title);
    insert.bind(2, a.bank);
    insert.bind(3, a.rules.opensAt);
    insert.bind(4, a.rules.closesAt);
    insert.bind(5, qint64(a.rules.minutes));
    insert.bind(6, qint64(a.rules.shuffleOptions ? 1 : 0));
    insert.bind(7, qint64(a.rules.reveal == Reveal::AfterClose ? 1 : 0));
    insert.bind(8, qint64(a.rules.severalAttempts ? 1 : 0));
    insert.bind(9, now());
    insert.bind(10, qint64(paper.size()));
    insert.bind(11, qint64(total));
    if (!insert.step()) throw DbError(QStringLiteral("测试未能保存"));
    const qint64 id = insert.integer(0);
    // The insert has returned its row but is not finished until reset; it is ended here so that it
    // is not still pending at the commit.
    insert.reset();
    // Fourteen values: the assignment, then the thirteen of itemColumns().
    Statement row(db(), QStringLiteral("INSERT INTO %1(assignment, %2) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)")
                            .arg(table("paper"), itemColumns()));
    int position = 0;
    for (const PaperItem& item : paper) {
        const Question& q = item.question;
        row.bind(1, id);
        row.bind(2, qint64(++position));
        // Positions come from the order of the list, not from item.position. Numbering them 1..n
        // without gaps is what lets saveAnswer() check a position against the question count and
        // storedMarking() use position - 1 as an index.
        row.bind(3, qint64(item.points));
        const QStringList texts{q.id,         q.stem,    q.answer, q.options[0], q.options[1], q.options[2],
                                q.options[3], q.chapter, q.type,   q.analysis,   q.picture};
        // Parameters 1 to 3 are taken, so the eleven texts fill 4 to 14 in the order of
        // itemColumns().
        for (int i = 0; i < texts.size(); ++i) row.bind(4 + i, texts[i]);
        row.run();
        row.reset();
    }
    transaction.commit();
    return id;
}

QList<Assignment> AssignSql::assignments() {
    Statement st(db(), QStringLiteral("SELECT %1 FROM %2 ORDER BY id DESC")
                           .arg(QLatin1String(kAssignmentColumns), table("assignments")));
    QList<Assignment> out;
    while (st.step()) out << assignmentFrom(st);
    return out;
}

// Doubles as the check that an assignment exists: an unknown ID throws, so callers can use the
// result without testing it.
Assignment AssignSql::assignment(qint64 id) {
    Statement st(
        db(),
        QStringLiteral("SELECT %1 FROM %2 WHERE id=?").arg(QLatin1String(kAssignmentColumns), table("assignments")));
    st.bind(1, id);
    if (!st.step()) throw AssignError(QStringLiteral("这个测试已不存在"));
    return assignmentFrom(st);
}

void AssignSql::setClose(qint64 id, qint64 closesAt) {
    Transaction transaction(db());
    const Assignment a = assignment(id);
    // A close equal to the opening is accepted here, though publish() refuses it: the assignment
    // then goes straight from not open to closed.
    if (closesAt < a.rules.opensAt) throw AssignError(QStringLiteral("截止时间不能早于开放时间"));
    Statement st(db(), QStringLiteral("UPDATE %1 SET closes_at=? WHERE id=?").arg(table("assignments")));
    st.bind(1, closesAt);
    st.bind(2, id);
    st.run();
    transaction.commit();
}

// The query gives one row per student, with the best handed-in score, so a student with several
// attempts weighs once in the average and the median.
QList<AssignmentCounts> AssignSql::counts() {
    // Each student's best handed-in score (NULL: none handed in yet).
    Statement st(db(), QStringLiteral("SELECT assignment, max(handed_in), max(CASE WHEN handed_in=1 THEN score END) "
                                      "FROM %1 GROUP BY assignment, login, student ORDER BY assignment")
                           .arg(table("attempts")));
    QMap<qint64, AssignmentCounts> byId;
    QMap<qint64, QList<int>> scores;
    // Assignments no one has started have no row in attempts; entering them first gives them a
    // line of zeros.
    for (const Assignment& a : assignments()) byId[a.id].assignment = a.id;
    while (st.step()) {
        const qint64 id = st.integer(0);
        AssignmentCounts& c = byId[id];
        c.assignment = id;
        ++c.started;
        // max(handed_in) is 1 as soon as one attempt is handed in. Otherwise the best score is
        // NULL and must not enter the list as a 0.
        if (st.integer(1) != 0) {
            ++c.handedIn;
            scores[id] << int(st.integer(2));
        }
    }
    QList<AssignmentCounts> out;
    for (auto it = byId.begin(); it != byId.end(); ++it) {
        const QList<int>& s = scores.value(it.key());
        if (!s.isEmpty()) {
            double sum = 0;
            for (int v : s) sum += v;
            it->average = sum / double(s.size());
            it->median = medianOf(s);
        }
        // The map runs by rising ID, so prepending puts the newest first, in the order
        // assignments() uses.
        out.prepend(*it);
    }
    return out;
}

// Folds the attempts into one row per student. This relies on the ORDER BY, which puts a student's
// attempts next to each other, earliest first.
QList<StudentSummary> AssignSql::students(qint64 id) {
    Statement st(db(), QStringLiteral("SELECT t.login, t.student, t.handed_in, t.score, t.seconds, t.handed_in_at "
                                      "FROM %1 t WHERE t.assignment=? ORDER BY t.student, t.login, t.number")
                           .arg(table("attempts")));
    st.bind(1, id);
    QList<StudentSummary> out;
    QString lastKey;
    while (st.step()) {
        // Login and name together tell students apart, so two logins with the same name get
        // separate rows.
        const QString key = st.text(0) + QLatin1Char('\n') + st.text(1);
        if (out.isEmpty() || key != lastKey) {
            out << StudentSummary{st.text(1)};
            lastKey = key;
        }
        StudentSummary& s = out.last();
        ++s.attempts;
        // A running attempt counts in `attempts` but leaves the score alone, so a student with
        // nothing handed in keeps handedIn false.
        if (st.integer(2) == 0) continue;
        const int score = int(st.integer(3));
        // The first handed-in attempt is taken even with a score of 0. Later ones must be strictly
        // better: with 60, 80, 80 the time and date shown are those of the second attempt.
        if (!s.handedIn || score > s.score) {
            s.handedIn = true;
            s.score = score;
            s.seconds = int(st.integer(4));
            s.handedInAt = st.integer(5);
        }
    }
    return out;
}

// Reads the paper first for one row per question, then runs through the handed-in attempts once
// and adds their answers to those rows.
QList<QuestionSummary> AssignSql::questions(qint64 id) {
    QList<QuestionSummary> out;
    {
        Statement st(db(), QStringLiteral("SELECT position, qid, type FROM %1 WHERE assignment=? ORDER BY position")
                               .arg(table("paper")));
        st.bind(1, id);
        while (st.step()) out << QuestionSummary{int(st.integer(0)), st.text(1), st.text(2), 0, 0, QString()};
    }
    // Every answer of a handed-in attempt (a question not answered counts as
    // answered wrong with nothing given: it was on the paper).
    Statement st(db(), QStringLiteral("SELECT h.number, h.login, h.student, n.position, n.given, n.correct "
                                      "FROM %1 h LEFT JOIN %2 n ON n.assignment=h.assignment AND n.login=h.login "
                                      "AND n.student=h.student AND n.number=h.number "
                                      "WHERE h.assignment=? AND h.handed_in=1")
                           .arg(table("attempts"), table("answers")));
    st.bind(1, id);
    QSet<QString> attempts;
    // Runs parallel to `out`: index i holds the wrong answers to position i + 1, each with how
    // often it was given.
    QList<QHash<QString, int>> wrongGiven(out.size());
    while (st.step()) {
        // The join repeats an attempt for each of its answers, so the set counts it once. The LEFT
        // JOIN keeps an attempt without answers, whose single row has a NULL position and is
        // counted before it is skipped.
        attempts << st.text(1) + QLatin1Char('\n') + st.text(2) + QLatin1Char('\n') + st.text(0);
        if (st.isNull(3)) continue;
        const int at = int(st.integer(3)) - 1;
        if (at < 0 || at >= out.size()) continue;
        if (st.integer(5) != 0)
            ++out[at].right;
        else if (!st.text(4).isEmpty())
            ++wrongGiven[at][givenText(st.text(4))];
    }
    for (qsizetype i = 0; i < out.size(); ++i) {
        out[i].answered = int(attempts.size());
        int most = 0;
        // The hash has no fixed order, so a tie goes to the text that sorts first: with "C" and
        // "A" given three times each, "A" is shown on every reading.
        for (auto it = wrongGiven[i].cbegin(); it != wrongGiven[i].cend(); ++it)
            if (it.value() > most || (it.value() == most && it.key() < out[i].commonWrong)) {
                most = it.value();
                out[i].commonWrong = it.key();
            }
    }
    return out;
}

// ---- The student, on the file: the rules are this class's

QList<Assignment> AssignSql::openAssignments(const QString& bank) {
    // One reading of the clock serves both bounds. They match assignmentState(): open from
    // opens_at on, and no longer open at closes_at itself.
    const qint64 at = now();
    Statement st(db(), QStringLiteral("SELECT %1 FROM %2 WHERE bank=? AND opens_at<=? AND closes_at>? ORDER BY "
                                      "closes_at, id")
                           .arg(QLatin1String(kAssignmentColumns), table("assignments")));
    st.bind(1, bank);
    st.bind(2, at);
    st.bind(3, at);
    QList<Assignment> out;
    while (st.step()) out << assignmentFrom(st);
    return out;
}

// The name is trimmed as start() trims it before storing, so spaces around it do not hide a
// student's attempts.
QList<Attempt> AssignSql::attempts(qint64 id, const QString& student) {
    Statement st(db(), QStringLiteral("SELECT %1 FROM %2 t JOIN %3 a ON a.id=t.assignment "
                                      "WHERE t.assignment=? AND t.student=? ORDER BY t.number")
                           .arg(attemptColumns(), table("attempts"), table("assignments")));
    st.bind(1, id);
    st.bind(2, basics::trim(student));
    QList<Attempt> out;
    while (st.step()) out << attemptFrom(st);
    return out;
}

// Empty when there is no such attempt; saveAnswer() and handIn() turn that into a refusal.
std::optional<Attempt> AssignSql::attemptAt(qint64 id, const QString& student, int number) {
    for (const Attempt& t : attempts(id, student))
        if (t.number == number) return t;
    return std::nullopt;
}

// Throws for every reason but None, so callers may go on as if the rule holds once it returns. The
// last message is reached by elimination, so a new reason needs its own line above it.
void AssignSql::refuse(Refusal why, qint64 id, int position) {
    if (why == Refusal::None) return;
    if (why == Refusal::NoAttempt) throw AssignError(QStringLiteral("找不到这次作答"));
    if (why == Refusal::AttemptHandedIn) throw AssignError(QStringLiteral("这次作答已交卷,答案不能再改"));
    if (why == Refusal::TimeOver) throw AssignError(QStringLiteral("作答时间已过,答案未能保存"));
    if (why == Refusal::NoSuchQuestion) throw AssignError(QStringLiteral("试卷上没有第 %1 题").arg(position));
    const Assignment a = assignment(id);  // throws for NoAssignment
    if (why == Refusal::NotOpen)
        throw AssignError(QStringLiteral("测试“%1”尚未开始,开放时间为 %2").arg(a.title, timeText(a.rules.opensAt)));
    if (why == Refusal::Closed)
        throw AssignError(QStringLiteral("测试“%1”已于 %2 结束").arg(a.title, timeText(a.rules.closesAt)));
    throw AssignError(QStringLiteral("你已交过测试“%1”,它只能作答一次").arg(a.title));
}

// Looks for an unfinished attempt before checking the opening times, so a student who restarts the
// program gets the same attempt back, with its start time, even after the close. Nothing has been
// written by then, so that return needs no commit.
Attempt AssignSql::start(qint64 id, const QString& student) {
    const QString name = basics::trim(student);
    if (name.isEmpty()) throw AssignError(QStringLiteral("请先填写姓名"));
    Transaction transaction(db());
    const Assignment a = assignment(id);
    const QList<Attempt> before = attempts(id, name);
    for (const Attempt& t : before)
        if (!t.handedIn) return t;
    const qint64 at = now();
    if (assignmentState(a, at) == AssignmentState::NotOpen) refuse(Refusal::NotOpen, id);
    if (assignmentState(a, at) == AssignmentState::Closed) refuse(Refusal::Closed, id);
    // Attempts still running have returned above, so what is in `before` here is handed in.
    if (!before.isEmpty() && !a.rules.severalAttempts) refuse(Refusal::HandedInOnce, id);
    // The login column is left at its default '': on the file a student is known by name alone.
    Statement insert(db(), QStringLiteral("INSERT INTO %1(assignment, student, number, started_at, limit_at) "
                                          "VALUES(?,?,?,?,?)")
                               .arg(table("attempts")));
    insert.bind(1, id);
    insert.bind(2, name);
    insert.bind(3, qint64(before.size() + 1));
    insert.bind(4, at);
    // Stores the limit without regard to the close, which attemptColumns() applies on reading. 45
    // minutes add 2,700,000 ms; the multiplication is done in 64 bits because an int would
    // overflow from 35,792 minutes on.
    insert.bind(5, a.rules.minutes > 0 ? at + qint64(a.rules.minutes) * 60000 : qint64(0));
    insert.run();
    transaction.commit();
    // Read back rather than built here, so that endsAt comes out capped by the close. The row was
    // just inserted, so the optional holds a value.
    return *attemptAt(id, name, int(before.size() + 1));
}

// From the close on everyone may read the key; before it, only under AfterHandIn and with at least
// one attempt handed in. markAttempt() passes an empty name to get the key it marks with.
QList<PaperItem> AssignSql::paper(qint64 id, const QString& student) {
    const Assignment a = assignment(id);
    bool keyShown = student.isEmpty() || now() >= a.rules.closesAt;
    if (!keyShown && a.rules.reveal == Reveal::AfterHandIn)
        for (const Attempt& t : attempts(id, student)) keyShown = keyShown || t.handedIn;
    Statement st(
        db(),
        QStringLiteral("SELECT %1 FROM %2 WHERE assignment=? ORDER BY position").arg(itemColumns(), table("paper")));
    st.bind(1, id);
    QList<PaperItem> out;
    while (st.step()) {
        PaperItem item = itemFrom(st);
        // Only the copies handed out are emptied; the rest of the question stays readable.
        if (!keyShown) item.question.answer.clear(), item.question.analysis.clear();
        out << item;
    }
    return out;
}

QList<GivenAnswer> AssignSql::answers(const Attempt& attempt) {
    Statement st(db(), QStringLiteral("SELECT position, given FROM %1 WHERE assignment=? AND student=? AND number=? "
                                      "ORDER BY position")
                           .arg(table("answers")));
    st.bind(1, attempt.assignment);
    st.bind(2, basics::trim(attempt.student));
    st.bind(3, qint64(attempt.number));
    QList<GivenAnswer> out;
    while (st.step()) out << GivenAnswer{int(st.integer(0)), splitGiven(st.text(1))};
    return out;
}

// Looks the attempt up again instead of believing the caller's copy, which may still say it is
// running after a hand-in elsewhere. Check and write share the transaction.
void AssignSql::saveAnswer(const Attempt& attempt, const GivenAnswer& answer) {
    Transaction transaction(db());
    const std::optional<Attempt> t = attemptAt(attempt.assignment, attempt.student, attempt.number);
    if (!t) refuse(Refusal::NoAttempt, attempt.assignment);
    if (t->handedIn) refuse(Refusal::AttemptHandedIn, attempt.assignment);
    const qint64 at = now();
    // Exactly ten minutes after the end is still accepted: with an end at 12:00:00 an answer at
    // 12:10:00 is stored, and one a millisecond later is refused.
    if (at > t->endsAt + kHandInGraceMs) refuse(Refusal::TimeOver, attempt.assignment);
    if (answer.position < 1 || answer.position > assignment(attempt.assignment).questions)
        refuse(Refusal::NoSuchQuestion, attempt.assignment, answer.position);
    // The conflict target has to name the whole primary key, login included, although the insert
    // leaves login at its default. An answer given again replaces the earlier one, so each
    // position has at most one row.
    Statement st(db(), QStringLiteral("INSERT INTO %1(assignment, student, number, position, given, at) "
                                      "VALUES(?,?,?,?,?,?) ON CONFLICT(assignment, login, student, number, position) "
                                      "DO UPDATE SET given=excluded.given, at=excluded.at")
                           .arg(table("answers")));
    st.bind(1, attempt.assignment);
    st.bind(2, t->student);
    st.bind(3, qint64(t->number));
    st.bind(4, qint64(answer.position));
    st.bind(5, joinGiven(answer.given));
    st.bind(6, at);
    st.run();
    transaction.commit();
}

// Rebuilds the marking of an attempt marked earlier without judging the answers again: the counts
// come from its row, the total from the paper and the per-question results from the marked
// answers.
Marking AssignSql::storedMarking(const Attempt& attempt, bool keyShown) {
    Marking m;
    m.keyShown = keyShown;
    m.score = attempt.score;
    m.right = attempt.right;
    m.wrong = attempt.wrong;
    Statement points(
        db(),
        QStringLiteral("SELECT position, points FROM %1 WHERE assignment=? ORDER BY position").arg(table("paper")));
    points.bind(1, attempt.assignment);
    while (points.step()) {
        m.total += int(points.integer(1));
        // One entry per question of the paper, false until a right answer is found below, so
        // questions without a stored answer come out as not right.
        m.correct << false;
    }
    Statement st(db(), QStringLiteral("SELECT position FROM %1 WHERE assignment=? AND student=? AND number=? AND "
                                      "correct=1")
                           .arg(table("answers")));
    st.bind(1, attempt.assignment);
    st.bind(2, basics::trim(attempt.student));
    st.bind(3, qint64(attempt.number));
    while (st.step()) {
        const qsizetype at = st.integer(0) - 1;
        if (at >= 0 && at < m.correct.size()) m.correct[at] = true;
    }
    return m;
}

// Ends the attempt and marks it in one transaction, so a failure leaves it running with its
// answers. A second call finds it handed in and returns the stored marking, which lets a caller
// repeat a hand-in whose reply was lost.
Marking AssignSql::handIn(const Attempt& attempt, qint64 handedInAt) {
    Transaction transaction(db());
    const std::optional<Attempt> t = attemptAt(attempt.assignment, attempt.student, attempt.number);
    if (!t) refuse(Refusal::NoAttempt, attempt.assignment);
    const Assignment a = assignment(attempt.assignment);
    const qint64 at = now();
    // The attempt is handed in by the time this returns, so AfterHandIn alone is enough to show
    // the key.
    const bool keyShown = a.rules.reveal == Reveal::AfterHandIn || at >= a.rules.closesAt;
    if (t->handedIn) return storedMarking(*t, keyShown);
    // Not before the start, not after it reached the store, and at most at
    // the end of its time. (An attempt the teacher ended right at its start
    // counts no time.)
    const qint64 counted = std::max(t->startedAt, std::min({std::max(handedInAt, t->startedAt), at, t->endsAt}));
    // With a start at 0 and an end at 60000, a hand-in made at 50000 that arrives at 65000 counts
    // at 50000; one made at 62000 and arriving at 65000 counts at 60000.
    const Marking m = markAttempt(*t, counted, at, keyShown);
    transaction.commit();
    return m;
}

int AssignSql::settleOverdue() {
    Transaction transaction(db());
    const qint64 at = now();
    Statement st(db(), QStringLiteral("SELECT %1 FROM %2 t JOIN %3 a ON a.id=t.assignment WHERE t.handed_in=0")
                           .arg(attemptColumns(), table("attempts"), table("assignments")));
    // The overdue attempts are collected before the first is marked, because marking updates the
    // table this query is reading.
    QList<Attempt> overdue;
    while (st.step()) {
        const Attempt t = attemptFrom(st);
        if (t.endsAt + kHandInGraceMs < at) overdue << t;
    }
    // A close moved to before an attempt's start puts its end before its start; taking the later
    // of the two keeps the time used from going negative. The marking itself is dropped here, so
    // its keyShown does not matter.
    for (const Attempt& t : overdue) markAttempt(t, std::max(t.startedAt, t.endsAt), at, false);
    transaction.commit();
    return int(overdue.size());
}

// The shared end of handIn() and settleOverdue(), which both hold the transaction this needs, as
// it writes several rows. `counted` is the time the hand-in counts at and must not lie before the
// start; `at` is when it reached the store.
Marking AssignSql::markAttempt(const Attempt& t, qint64 counted, qint64 at, bool keyShown) {
    QHash<int, QStringList> given;
    for (const GivenAnswer& g : answers(t)) given.insert(g.position, g.given);
    Marking m;
    m.keyShown = keyShown;
    Statement mark(db(), QStringLiteral("UPDATE %1 SET correct=? WHERE assignment=? AND student=? AND number=? AND "
                                        "position=?")
                             .arg(table("answers")));
    for (const PaperItem& item : paper(t.assignment, QString())) {
        // A stored answer that joins to an empty text counts as not given. Such questions are
        // neither right nor wrong: 10 questions with 6 right and 1 left empty give 3 wrong.
        const bool answered = given.contains(item.position) && !joinGiven(given.value(item.position)).isEmpty();
        const bool right = answered && markAnswer(item.question.type, given.value(item.position), item.question.answer);
        m.total += item.points;
        m.correct << right;
        if (right) {
            m.score += item.points;
            ++m.right;
        } else if (answered) {
            ++m.wrong;
        }
        // An unanswered question has no row in answers to update, and none is added;
        // storedMarking() reads the missing row as not right.
        if (!given.contains(item.position)) continue;
        mark.bind(1, qint64(right ? 1 : 0));
        mark.bind(2, t.assignment);
        mark.bind(3, t.student);
        mark.bind(4, qint64(t.number));
        mark.bind(5, qint64(item.position));
        mark.run();
        mark.reset();
    }
    // handed_in is set together with the counts, so an attempt read as handed in has its score.
    // The SQL column correct holds the number of right answers here, while in answers it is a
    // flag.
    Statement st(db(), QStringLiteral("UPDATE %1 SET handed_in=1, handed_in_at=?, received_at=?, score=?, correct=?, "
                                      "wrong=?, seconds=? WHERE assignment=? AND student=? AND number=?")
                           .arg(table("attempts")));
    st.bind(1, counted);
    st.bind(2, at);
    st.bind(3, qint64(m.score));
    st.bind(4, qint64(m.right));
    st.bind(5, qint64(m.wrong));
    // Whole seconds, rounded down: 59,999 ms are stored as 59.
    st.bind(6, (counted - t.startedAt) / 1000);
    st.bind(7, t.assignment);
    st.bind(8, t.student);
    st.bind(9, qint64(t.number));
    st.run();
    return m;
}

}  // namespace store
