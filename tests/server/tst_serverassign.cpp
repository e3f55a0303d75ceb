// The assignments on the server, tried as real logins: a student starts,
// answers and hands in only through the server's functions and only its own
// attempt, reads none of another's, never the key before the rules allow
// it, and writes nothing else; a teacher publishes, ends and reads all.

#include <QTest>

#include "store/assign.h"
#include "store/database.h"
#include "store/pgassign.h"
#include "tests/common/engine.h"
#include "tests/common/ownlogin.h"

using namespace store;
using fixture::OwnLogin;

namespace {

// Times in the store count milliseconds, so the 30 * kMinute used below is 1800000.
constexpr qint64 kMinute = 60 * 1000;

// A paper of one question worth 5 points whose key is B. The scores expected below rest on it: B
// earns 5, no answer earns 0.
QList<PaperItem> paper() {
    Question q;
    q.id = QStringLiteral("1");
    q.type = QStringLiteral("单选题");
    q.stem = QStringLiteral("一加一等于几");
    q.options = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};
    q.answer = QStringLiteral("B");
    q.analysis = QStringLiteral("常识");
    // The leading 0 is not the position that answers refer to: the tests answer this question as
    // number 1.
    return {PaperItem{0, q, 5}};
}

// The SQL error's text of running `sql` as `login`; empty when it ran.
QString refused(const OwnLogin& login, const QString& sql) {
    // Only a DbError becomes text; any other exception passes on to the test that called.
    try {
        login.connect()->exec(sql);
    } catch (const DbError& e) {
        return e.message();
    }
    return {};
}

}  // namespace

class TestServerAssign : public QObject {
    Q_OBJECT

private slots:
    // Runs once for the whole class. Nothing resets the database between tests, so the assignments
    // of earlier tests are still there in later ones.
    void initTestCase() { fixture::resetServerDatabase(); }
    void studentsReachOnlyTheirOwn();
    void keyOnlyWhenAllowed();
    void directWritesAreRefused_data();
    void directWritesAreRefused();
    void notOpenIsHidden();

private:
    std::unique_ptr<AssignmentStore> storeOf(const OwnLogin& login) const {
        return openAssignServer(login.settings(), login.password);
    }
    // By default the assignment opened a minute ago and closes in an hour. A positive `opensIn`
    // puts the opening in the future; keep it below 60 minutes, or it opens after its close.
    qint64 publish(AssignmentStore& teacher, qint64 opensIn = -kMinute) {
        Assignment a;
        a.title = QStringLiteral("小测");
        a.bank = QStringLiteral("数学");
        // Both ends come from the store's own now(), the clock that the tests also hand in by, not
        // from the time of this computer.
        a.rules.opensAt = teacher.now() + opensIn;
        a.rules.closesAt = teacher.now() + 60 * kMinute;
        return teacher.publish(a, paper());
    }
    // The two students have the same role, so a difference between them comes from the login
    // itself and not from its rights.
    OwnLogin m_teacher{QStringLiteral("qa_teacher"), "qbank_teacher"};
    OwnLogin m_first{QStringLiteral("qa_first"), "qbank_student"};
    OwnLogin m_second{QStringLiteral("qa_second"), "qbank_student"};
};

// Has to stay the first test: it expects a single assignment in the teacher's counts, and Qt Test
// runs the slots in the order they are declared.
void TestServerAssign::studentsReachOnlyTheirOwn() {
    auto teacher = storeOf(m_teacher);
    const qint64 id = publish(*teacher);
    auto first = storeOf(m_first);
    auto second = storeOf(m_second);
    const Attempt mine = first->start(id, QStringLiteral("小明"));
    first->saveAnswer(mine, GivenAnswer{1, {"B"}});
    // The second login types the same name: an attempt of its own, and no
    // way into the first one's.
    QVERIFY(second->attempts(id, QStringLiteral("小明")).isEmpty());
    // The throw is the pass here: QFAIL records the failure and returns from the test if the call
    // comes back normally.
    try {
        second->saveAnswer(mine, GivenAnswer{1, {"A"}});
        QFAIL("an answer went into another login's attempt");
    } catch (const AssignError& e) {
        // The refusal says that the attempt cannot be found, so the other login does not learn
        // that it exists.
        QCOMPARE(e.message(), QStringLiteral("找不到这次作答"));
    }
    try {
        second->handIn(mine, second->now());
        QFAIL("another login's attempt was handed in");
    } catch (const AssignError&) {
    }
    // Reading the tables directly is allowed but filtered by row: one attempt and one answer are
    // stored by now, and this login counts 0 of each.
    auto asSecond = m_second.connect();
    QCOMPARE(asSecond->query("SELECT count(*) FROM qbank_assign.attempts").firstInt(), 0);
    QCOMPARE(asSecond->query("SELECT count(*) FROM qbank_assign.answers").firstInt(), 0);
    const Attempt theirs = second->start(id, QStringLiteral("小明"));
    // Attempts are numbered by login, not by the name typed; counted by name, this one would be
    // number 2.
    QCOMPARE(theirs.number, 1);
    QCOMPARE(second->handIn(theirs, second->now()).score, 0);
    // Full points also show that the second login's answer A and its hand-in left this attempt
    // untouched.
    QCOMPARE(first->handIn(mine, first->now()).score, 5);
    // The teacher reads the class: two attempts, one right.
    const QList<AssignmentCounts> counts = teacher->counts();
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts[0].handedIn, 2);
    QCOMPARE(teacher->questions(id)[0].right, 1);
    QCOMPARE(m_first.connect()->query("SELECT count(*) FROM qbank_assign.answers").firstInt(), 1);
}

// publish() sets only the times in the rules, so this tests the default rules: the teacher sees
// the key at once, a student after its own hand-in, every student after the close.
void TestServerAssign::keyOnlyWhenAllowed() {
    auto teacher = storeOf(m_teacher);
    const qint64 id = publish(*teacher);
    auto first = storeOf(m_first);
    auto second = storeOf(m_second);
    QCOMPARE(teacher->paper(id, QString())[0].question.answer, QStringLiteral("B"));
    // A student's reading with no name is no teacher's reading.
    QVERIFY(first->paper(id, QString())[0].question.answer.isEmpty());
    // Before the hand-in the paper does come, with its stem readable and the key left blank,
    // instead of being refused.
    QCOMPARE(first->paper(id, QStringLiteral("小明"))[0].question.stem, QStringLiteral("一加一等于几"));
    // Nothing was answered: the hand-in alone opens the key.
    first->handIn(first->start(id, QStringLiteral("小明")), first->now());
    QCOMPARE(first->paper(id, QStringLiteral("小明"))[0].question.answer, QStringLiteral("B"));
    // Typing the name of a student who handed in gives another login nothing.
    QVERIFY(second->paper(id, QStringLiteral("小明"))[0].question.answer.isEmpty());
    // The rights are set by column. The points can be read, which shows that the two refusals
    // concern the answer and the stem and not the whole table.
    QVERIFY(!refused(m_second, "SELECT answer FROM qbank_assign.paper").isEmpty());
    QVERIFY(!refused(m_second, "SELECT stem FROM qbank_assign.paper").isEmpty());
    QVERIFY(refused(m_second, "SELECT points FROM qbank_assign.paper").isEmpty());
    // After the close every student may read it.
    teacher->setClose(id, teacher->now());
    // This name never started an attempt, so only the close can have opened the analysis to it. A
    // close set to now() already counts as past.
    QCOMPARE(second->paper(id, QStringLiteral("小红"))[0].question.analysis, QStringLiteral("常识"));
}

void TestServerAssign::directWritesAreRefused_data() {
    // Every SQL error counts as a refusal in refused(), so a new row has to be a well-formed
    // statement that only a lack of rights can stop.
    QTest::addColumn<QString>("sql");
    QTest::newRow("publish") << "INSERT INTO qbank_assign.assignments(title, bank, opens_at, closes_at, minutes, "
                                "shuffle, reveal, several, created_at, questions, total_points) "
                                "VALUES('x', '数学', 0, 1, 0, 0, 0, 0, 0, 0, 0)";
    QTest::newRow("move the close") << "UPDATE qbank_assign.assignments SET closes_at = closes_at + 1000000";
    QTest::newRow("own score") << "UPDATE qbank_assign.attempts SET score = 100";
    // Moves the start one hour later, 3600000 milliseconds.
    QTest::newRow("own start") << "UPDATE qbank_assign.attempts SET started_at = started_at + 3600000";
    QTest::newRow("own marking") << "UPDATE qbank_assign.answers SET correct = 1";
    QTest::newRow("an attempt by hand")
        << "INSERT INTO qbank_assign.attempts(assignment, student, number, started_at, limit_at) "
           "SELECT id, '小刚', 1, 0, 0 FROM qbank_assign.assignments";
    QTest::newRow("an answer by hand") << "INSERT INTO qbank_assign.answers(assignment, student, number, position, "
                                          "given, at) SELECT assignment, student, number, 1, 'B', 0 FROM "
                                          "qbank_assign.attempts";
    QTest::newRow("a paper") << "INSERT INTO qbank_assign.paper SELECT * FROM qbank_assign.paper";
    // This row and the next call functions of the schema directly: a student must not reach by a
    // call what it may not write itself.
    QTest::newRow("settle the class") << "SELECT qbank_assign.settle_overdue()";
    QTest::newRow("mark an attempt") << "SELECT qbank_assign.mark_attempt(1, session_user, '小明', 1, 0, 0)";
    QTest::newRow("a function of its own") << "CREATE FUNCTION qbank_assign.now_ms(x int) RETURNS int LANGUAGE sql "
                                              "AS 'SELECT 1'";
}

void TestServerAssign::directWritesAreRefused() {
    QFETCH(QString, sql);
    auto teacher = storeOf(m_teacher);
    // Each row gets a fresh assignment with a started attempt, so that the updates have a row they
    // could change.
    const qint64 id = publish(*teacher);
    auto first = storeOf(m_first);
    first->start(id, QStringLiteral("小明"));
    const QString why = refused(m_first, sql);
    QVERIFY2(!why.isEmpty(), "a student's direct write went through");
    // The attempt was started but not handed in, so its score is still 0; the row "own score"
    // would have made it 100.
    QCOMPARE(first->attempts(id, QStringLiteral("小明"))[0].score, 0);
}

void TestServerAssign::notOpenIsHidden() {
    auto teacher = storeOf(m_teacher);
    const qint64 later = publish(*teacher, 30 * kMinute);
    auto first = storeOf(m_first);
    for (const Assignment& a : first->assignments()) QVERIFY(a.id != later);
    // The teacher's list includes the assignment that is not open yet, so the student's must be
    // shorter by at least that one.
    QVERIFY(first->openAssignments(QStringLiteral("数学")).size() < teacher->assignments().size());
    // Reading the paper too early gives an empty list, while starting too early throws.
    QVERIFY(first->paper(later, QStringLiteral("小明")).isEmpty());
    try {
        first->start(later, QStringLiteral("小明"));
        QFAIL("an assignment not yet open was started");
    } catch (const AssignError&) {
    }
    // The refused start must not leave an attempt behind.
    QVERIFY(first->attempts(later, QStringLiteral("小明")).isEmpty());
}

QTEST_GUILESS_MAIN(TestServerAssign)
#include "tst_serverassign.moc"
