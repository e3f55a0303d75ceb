// An assignment taken while the link to the server breaks: the answers and
// the hand-in wait in the journal on this computer and reach the server in
// order once it answers again, a hand-in made before the close counting at
// its own time although it arrives after the close; sent twice, stored
// once. On a server of the test's own, stopped and started.

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include "practice/logic/assignwriter.h"
#include "store/assign.h"
#include "store/pgassign.h"
#include "tests/common/ownserver.h"

using namespace store;

class TestServerAssignLink : public QObject {
    Q_OBJECT

private slots:
    void journalReachesTheServerOnce();
};

void TestServerAssignLink::journalReachesTheServerOnce() {
    const fixture::OwnServer server;
    QVERIFY(server.ready());
    const ServerSettings teacherAt = *server.connect(QStringLiteral("teacher")).server;
    const ServerSettings studentAt = *server.connect(QStringLiteral("student")).server;
    auto teacher = openAssignServer(teacherAt, {});
    Question q;
    q.type = QStringLiteral("单选题");
    q.stem = QStringLiteral("题目");
    q.answer = QStringLiteral("B");
    Assignment a;
    a.title = QStringLiteral("小测");
    a.bank = QStringLiteral("数学");
    a.rules.opensAt = teacher->now() - 60000;
    a.rules.closesAt = teacher->now() + 3600000;
    const qint64 id = teacher->publish(a, {PaperItem{0, q, 3}, PaperItem{0, q, 5}});

    auto student = openAssignServer(studentAt, {});
    const Attempt attempt = student->start(id, QStringLiteral("小明"));
    QTemporaryDir dir;
    const QString journal = dir.filePath(QStringLiteral("spool/k/assign.jsonl"));
    QStringList failures;
    const auto opener = [studentAt] { return openAssignServer(studentAt, {}); };
    qint64 handedAt = 0;
    {
        practice::AssignWriter writer(opener, journal);
        writer.setFailed([&](const QString& why) { failures << why; });
        writer.saveAnswer(attempt, GivenAnswer{1, {"B"}});
        writer.waitIdle();
        QCOMPARE(student->answers(attempt).size(), 1);

        QVERIFY(server.stop());
        writer.saveAnswer(attempt, GivenAnswer{2, {"B"}});
        handedAt = attempt.startedAt + 2000;
        practice::HandInOutcome outcome;
        writer.handIn(attempt, handedAt, a.bank,
                      [&](const practice::AssignWrite&, const practice::HandInOutcome& o) { outcome = o; });
        writer.waitIdle();
        QCOMPARE(int(outcome.kind), int(practice::HandInOutcome::Kind::Kept));
        QCOMPARE(writer.journal().size(), 2);
    }  // the program ends with the server away
    QCOMPARE(practice::AssignJournal(journal).read().size(), 2);
    const QList<practice::AssignWrite> kept = practice::AssignJournal(journal).read();

    QVERIFY(server.start());
    // Meanwhile the teacher ended the assignment: the hand-in, made before,
    // still counts at its own time, and the answer made in time with it.
    teacher = openAssignServer(teacherAt, {});
    teacher->setClose(id, teacher->now());
    {
        practice::AssignWriter writer(opener, journal);  // the next run
        writer.setFailed([&](const QString& why) { failures << why; });
        writer.retry();
        writer.waitIdle();
        QVERIFY(writer.journal().isEmpty());
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    student = openAssignServer(studentAt, {});
    const Attempt marked = student->attempts(id, QStringLiteral("小明"))[0];
    QVERIFY(marked.handedIn);
    QCOMPARE(marked.handedInAt, handedAt);
    QCOMPARE(marked.score, 8);
    QCOMPARE(student->answers(marked).size(), 2);

    // The same writes sent once more (their first sending reached the
    // server, its answer did not): nothing changes.
    practice::AssignJournal(journal).write(kept);
    {
        practice::AssignWriter writer(opener, journal);
        writer.retry();
        writer.waitIdle();
        QVERIFY(writer.journal().isEmpty());
    }
    const QList<AssignmentCounts> counts = teacher->counts();
    QCOMPARE(counts.size(), 1);
    QCOMPARE(counts[0].handedIn, 1);
    QCOMPARE(teacher->students(id).size(), 1);
    QCOMPARE(teacher->students(id)[0].attempts, 1);
    QCOMPARE(student->attempts(id, QStringLiteral("小明"))[0].handedInAt, handedAt);
    QCOMPARE(student->answers(marked).size(), 2);
}

QTEST_GUILESS_MAIN(TestServerAssignLink)
#include "tst_serverassignlink.moc"
