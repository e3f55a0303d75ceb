/*
 * Checks the student's side of assignments without a window: starting or resuming an attempt,
 * option order, marking, the clock and the journal of unsent writes. Assignments::begin() yields a
 * run, whose save() and handIn() go through a writer that passes them to the store or keeps them
 * in the journal file while the store is out of reach. The folder's away flag cuts that link and
 * its tries counter shows how often a store was asked for. The writer works in the background, so
 * tests call waitIdle() before they look at the store or the journal.
 */
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <mutex>

#include "practice/logic/assignmentrun.h"
#include "practice/logic/assignwriter.h"
#include "tests/practice/assignfixture.h"

using namespace assignfixture;
using practice::AssignmentRun;
using practice::Assignments;
using practice::HandInOutcome;

namespace {

const QString kStudent = QStringLiteral("李四");

/// The hand-ins the writer reports from its journal.
struct Replays {
    // The replay callback appends to the outcomes under this lock, so that the test can count them
    // while the writer may be reporting.
    std::mutex mutex;
    QList<HandInOutcome> outcomes;
    int count() {
        std::lock_guard lock(mutex);
        return int(outcomes.size());
    }
};

/// Hands `run` in and waits for the outcome.
HandInOutcome handIn(AssignmentRun& run) {
    // The receiver of the callback lives in this frame, as does the result it writes to. That
    // holds because the function is left only with an outcome: a timeout ends the program through
    // qFatal().
    QObject context;
    std::optional<HandInOutcome> got;
    run.handIn(0, &context, [&](const HandInOutcome& o) { got = o; });
    // qWaitFor() keeps the event loop running, so a callback queued to this thread can be
    // delivered during the wait.
    if (!QTest::qWaitFor([&] { return got.has_value(); }, 10000)) qFatal("no hand-in outcome");
    return *got;
}

}  // namespace

class TestAssignmentRun : public QObject {
    Q_OBJECT

private slots:
    void rowsOfTheHomeList_data();
    void rowsOfTheHomeList();
    void optionOrderStableAcrossResume();
    void optionOrderAsStoredWithoutShuffle();
    void answersMappedBackAndMarked_data();
    void answersMappedBackAndMarked();
    void clockFromTheStore();
    void journalWhileUnreachableReplayedOnce();
    void journalSentByALaterRun();
    void replayingSentWritesStoresNothingTwice();
    void handedInHereCannotStartAgain();
};

// The rows fix which attempt decides the state: a running one wins over one handed in, and among
// those handed in the best score counts.
void TestAssignmentRun::rowsOfTheHomeList_data() {
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QList<store::Attempt>>("attempts");
    QTest::addColumn<QString>("limit");
    QTest::addColumn<QString>("state");
    // Left at its defaults, an attempt is not handed in and so counts as running.
    store::Attempt running;
    store::Attempt done;
    done.handedIn = true;
    done.score = 86;
    store::Attempt worse = done;
    worse.score = 40;
    QTest::newRow("not started") << 0 << QList<store::Attempt>{} << "不限时"
                                 << "未开始作答";
    QTest::newRow("running") << 45 << QList<store::Attempt>{running} << "45 分钟"
                             << "作答中";
    QTest::newRow("handed in") << 20 << QList<store::Attempt>{done} << "20 分钟"
                               << "已交卷 (86)";
    // The better attempt comes second, so taking the first one would show 40 instead of 86.
    QTest::newRow("best of several") << 20 << QList<store::Attempt>{worse, done} << "20 分钟"
                                     << "已交卷 (86)";
    QTest::newRow("another running") << 20 << QList<store::Attempt>{done, running} << "20 分钟"
                                     << "作答中";
}

void TestAssignmentRun::rowsOfTheHomeList() {
    QFETCH(int, minutes);
    QFETCH(QList<store::Attempt>, attempts);
    QFETCH(QString, limit);
    QFETCH(QString, state);
    store::Assignment a;
    a.title = QStringLiteral("第一单元");
    a.rules.minutes = minutes;
    // Built from local time, as the text is expected in local time, so the comparison holds in any
    // time zone.
    a.rules.closesAt = QDateTime(QDate(2026, 12, 20), QTime(18, 30)).toMSecsSinceEpoch();
    const practice::AssignmentRow row = practice::assignmentRow(a, attempts);
    QCOMPARE(row.title, a.title);
    QCOMPARE(row.closes, QStringLiteral("2026-12-20 18:30"));
    QCOMPARE(row.limit, limit);
    QCOMPARE(row.state, state);
}

// Starts an attempt, drops everything that was in memory, and resumes it from what was stored.
void TestAssignmentRun::optionOrderStableAcrossResume() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("乱序"), rules(30, true));
    QList<QStringList> first;
    {
        Assignments assignments(f.opener(), f.journal());
        const auto run = assignments.begin(a, kStudent, 0);
        for (int p = 1; p <= run->n(); ++p) first << run->optionOrder(p);
    }
    // The program ends and starts again: the same attempt, the same order.
    Assignments again(f.opener(), f.journal());
    // A different tick count from the first start, as after a restart of the PC. It must affect
    // neither the attempt nor the order of the options.
    const auto resumed = again.begin(a, kStudent, 5000);
    QCOMPARE(resumed->attempt().number, 1);
    for (int p = 1; p <= resumed->n(); ++p) QCOMPARE(resumed->optionOrder(p), first[p - 1]);
    // The list counts from 0 and positions from 1, so first[5] belongs to question 6.
    QCOMPARE(first[5].size(), 2);  // true/false
    QVERIFY(first[6].isEmpty());   // fill-in
    // Shuffled: of the choices some other student sees at least one
    // differently (four single choices, 24 orders each).
    const auto other = again.begin(a, QStringLiteral("王五"), 0);
    bool differs = false;
    // One differing position is enough. A single question could agree by chance, one time in 24
    // for four options, so all five choice questions are compared.
    for (int p = 1; p <= 5; ++p) differs = differs || other->optionOrder(p) != first[p - 1];
    QVERIFY(differs);
}

void TestAssignmentRun::optionOrderAsStoredWithoutShuffle() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("不乱序"), rules(30, false));
    Assignments assignments(f.opener(), f.journal());
    const auto run = assignments.begin(a, kStudent, 0);
    QCOMPARE(run->optionOrder(1), (QStringList{"A", "B", "C", "D"}));
    QCOMPARE(run->optionOrder(6), (QStringList{"A", "B"}));
    // Without shuffling, displayed and stored letters are the same and the mapping changes
    // nothing.
    QCOMPARE(run->storedLetters(5, QStringLiteral("AC")), QStringLiteral("AC"));
}

void TestAssignmentRun::answersMappedBackAndMarked_data() {
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<int>("minutes");
    // Seven questions of 10 points make 70, so one wrong position leaves 60. That is about 86
    // percent and is rated 良好.
    QTest::addColumn<int>("wrongAt");  // the position answered wrong; 0: none
    QTest::addColumn<QString>("score");
    QTest::addColumn<QString>("rating");
    QTest::newRow("all right, shuffled") << true << 30 << 0 << "70 / 70"
                                         << "满分";
    QTest::newRow("one wrong, shuffled") << true << 30 << 5 << "60 / 70"
                                         << "良好";
    QTest::newRow("one wrong, as stored, untimed") << false << 0 << 2 << "60 / 70"
                                                   << "良好";
}

// Follows answers from the ticks on screen to the store, through the marking, and back to the
// screen on a run built anew.
void TestAssignmentRun::answersMappedBackAndMarked() {
    QFETCH(bool, shuffle);
    QFETCH(int, minutes);
    QFETCH(int, wrongAt);
    QFETCH(QString, score);
    QFETCH(QString, rating);
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("作答"), rules(minutes, shuffle));
    Assignments assignments(f.opener(), f.journal());
    auto run = assignments.begin(a, kStudent, 0);
    const QList<store::Question> qs = questions();
    // Position 7 is a fill-in without letters and is saved separately. The wrong answer is A, or B
    // where A is right: position 5 gets A instead of AC, so half of a multiple choice has to count
    // as wrong.
    for (int p = 1; p <= 6; ++p) {
        // The student ticks the options whose texts are right (or wrong).
        const QString stored = p == wrongAt ? (qs[p - 1].answer == "A" ? "B" : "A") : qs[p - 1].answer;
        // The ticks are found by the option texts, so both mappings are checked against what the
        // student sees and not merely against each other.
        const QString ticks = ticksFor(*run, p, stored);
        // The letters have to come back sorted. With the options shown in the order D, C, B, A,
        // the stored AC is ticked as B and D; B stands for C and D for A, yet the result must read
        // AC.
        QCOMPARE(run->storedLetters(p, ticks), stored);
        QCOMPARE(run->displayedLetters(p, stored), ticks);
        run->save(p, ticks);
    }
    run->save(7, {}, {QStringLiteral("北京")});
    // The answers are read back through another store, so they must have arrived before it is
    // opened.
    assignments.writer().waitIdle();
    {
        // Stored in the question's own letters.
        const auto s = f.open();
        const QList<store::GivenAnswer> given = s->answers(run->attempt());
        QCOMPARE(given.size(), 7);
        for (const store::GivenAnswer& g : given)
            if (g.position == 5 && wrongAt != 5) QCOMPARE(g.given.join(QString()), QStringLiteral("AC"));
    }
    const HandInOutcome outcome = handIn(*run);
    QCOMPARE(outcome.kind, HandInOutcome::Kind::Marked);
    QCOMPARE(practice::scoreText(outcome.marking), score);
    QCOMPARE(practice::markingRating(outcome.marking), rating);
    QCOMPARE(outcome.marking.correct.size(), 7);
    for (int p = 1; p <= 7; ++p) QCOMPARE(outcome.marking.correct[p - 1], p != wrongAt);
    // 75000 ms are one minute and 15 seconds, which the row shows as 00:01:15.
    const store::ResultRow row = practice::markedRow(outcome.marking, run->n(), kStudent, kBank, 75000);
    QCOMPARE(row.count, 7);
    QCOMPARE(row.rating, rating);
    QCOMPARE(row.right, wrongAt ? 6 : 7);
    QCOMPARE(row.elapsed, QStringLiteral("00:01:15"));
    // The answers given are back, in displayed letters, on a new run.
    const auto s = f.open();
    // Built directly from the stored paper and answers, because begin() refuses an assignment that
    // has been handed in.
    const AssignmentRun seen(std::make_shared<practice::AssignWriter>(f.opener(), f.journal()), a, run->attempt(),
                             s->paper(a.id, kStudent), s->answers(run->attempt()), s->now(), 0);
    QCOMPARE(seen.given(1)->letters, ticksFor(seen, 1, wrongAt == 1 ? "B" : "A"));
    QCOMPARE(seen.given(7)->blanks, QStringList{QStringLiteral("北京")});
}

// The end of an attempt is fixed by the store when it starts. The PC's ticks merely measure the
// time since this run began.
void TestAssignmentRun::clockFromTheStore() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("限时"), rules(10, true));
    Assignments assignments(f.opener(), f.journal());
    const quint32 tick = 4'000'000'000u;  // wraps during the test
    const auto run = assignments.begin(a, kStudent, tick);
    const store::Attempt& attempt = run->attempt();
    QCOMPARE(attempt.endsAt - attempt.startedAt, qint64(10 * 60 * 1000));
    // The time left is a little behind the full 600 seconds by the time the run has been built,
    // hence the tolerance of one second.
    QVERIFY2(qAbs(run->secondsAtStart() - 600) <= 1, qPrintable(QString::number(run->secondsAtStart())));
    QCOMPARE(run->secondsLeft(tick + 30'000), run->secondsAtStart() - 30);
    // 700 seconds are past the limit of 600, and the time left stops at 0 instead of going
    // negative.
    QCOMPARE(run->secondsLeft(tick + 700'000), 0);
    // Only a lower bound: the time the attempt had already lasted when the run was built is
    // counted too.
    QVERIFY(run->elapsedMs(tick + 30'000) >= 30'000);
    QVERIFY(!run->untimed());

    // Resumed after a while: the time went on by the store's clock, not
    // from the PC's ticks of the earlier run.
    QTest::qWait(1100);
    const auto resumed = assignments.begin(a, kStudent, 7);
    QCOMPARE(resumed->attempt().startedAt, attempt.startedAt);
    // The wait of 1100 ms is longer than a second, so the whole seconds left must have dropped by
    // at least one, although tick 7 has no relation to the first run's ticks.
    QVERIFY(resumed->secondsAtStart() < run->secondsAtStart());
    QVERIFY(resumed->elapsedMs(7) >= 1000);

    // Untimed: the close ends it.
    const store::Assignment open = f.publish(QStringLiteral("不限时"), rules(0, true, 3600 * 1000));
    const auto untimed = assignments.begin(open, kStudent, 0);
    QVERIFY(untimed->untimed());
    QCOMPARE(untimed->attempt().endsAt, open.rules.closesAt);
    QVERIFY(qAbs(untimed->secondsAtStart() - 3600) <= 2);
}

// Cuts the link after the start and checks what is kept, how often the store is tried, and that
// everything is sent once when the link is back.
void TestAssignmentRun::journalWhileUnreachableReplayedOnce() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("断线"), rules(30, true));
    Assignments assignments(f.opener(), f.journal());
    auto replays = std::make_shared<Replays>();
    // The callback shares ownership of the outcomes. The local pointer is destroyed before the
    // assignments are, so the writer must not depend on it.
    assignments.writer().setReplayed([replays](const practice::AssignWrite&, const HandInOutcome& o) {
        std::lock_guard lock(replays->mutex);
        replays->outcomes << o;
    });
    auto run = assignments.begin(a, kStudent, 0);

    // The link goes: the answers and the hand-in stay on this computer.
    *f.away = true;
    // Starting the attempt has already asked for a store, so the tries are counted from here.
    const int before = *f.tries;
    const QList<store::Question> qs = questions();
    for (int p = 1; p <= 4; ++p) run->save(p, ticksFor(*run, p, qs[p - 1].answer));
    run->save(1, ticksFor(*run, 1, QStringLiteral("B")));  // changed mind: wrong after all
    assignments.writer().waitIdle();
    // Found away once; the next answers wait without trying the store again.
    QCOMPARE(*f.tries - before, 1);
    const HandInOutcome kept = handIn(*run);
    QCOMPARE(*f.tries - before, 2);  // a hand-in tries
    QCOMPARE(kept.kind, HandInOutcome::Kind::Kept);
    // Four answers, the changed answer to question 1 and the hand-in make six. The journal keeps
    // both answers to question 1, whereas keptAnswers() below gives the latest for a position and
    // so returns four.
    QCOMPARE(assignments.writer().journal().size(), 6);
    QVERIFY(QFile::exists(f.journal()));
    // The file must hold the same writes as the memory, since it is what a later run of the
    // program starts from.
    QCOMPARE(practice::AssignJournal(f.journal()).read(), assignments.writer().journal());
    QCOMPARE(assignments.writer().keptAnswers(run->attempt()).size(), 4);
    assignments.writer().retry();  // still away: kept
    assignments.writer().waitIdle();
    QCOMPARE(assignments.writer().journal().size(), 6);
    // A failed retry leaves the journal as it was and reports nothing.
    QCOMPARE(replays->count(), 0);

    // Back: sent in order, once.
    *f.away = false;
    assignments.retry();
    assignments.writer().waitIdle();
    QVERIFY(assignments.writer().journal().isEmpty());
    // The file goes away together with its last entry.
    QVERIFY(!QFile::exists(f.journal()));
    QCOMPARE(replays->count(), 1);
    // Read without the lock, as the writer is idle and its journal empty.
    const HandInOutcome& marked = replays->outcomes.first();
    QCOMPARE(marked.kind, HandInOutcome::Kind::Marked);
    // The answers are replayed in order, so the later B for question 1 counts and is wrong.
    // Questions 2 to 4 bring 30 points, and 5 to 7 were left blank.
    QCOMPARE(practice::scoreText(marked.marking), QStringLiteral("30 / 70"));
    QVERIFY(marked.attempt.handedIn);
    QCOMPARE(marked.paper.size(), 7);
    assignments.retry();
    assignments.writer().waitIdle();
    // A further retry has nothing to send and must not report the hand-in again.
    QCOMPARE(replays->count(), 1);
    const auto s = f.open();
    // Five answers were sent for four positions: the second one to question 1 replaced the first.
    QCOMPARE(s->answers(run->attempt()).size(), 4);
    QCOMPARE(s->attempts(a.id, kStudent).size(), 1);
}

void TestAssignmentRun::journalSentByALaterRun() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("下次再发"), rules(30, false));
    store::Attempt attempt;
    {
        Assignments assignments(f.opener(), f.journal());
        auto run = assignments.begin(a, kStudent, 0);
        // Copied, because the run ends with this block while the attempt is needed for the check
        // at the end.
        attempt = run->attempt();
        *f.away = true;
        run->save(2, QStringLiteral("B"));
        run->save(6, QStringLiteral("B"));
        assignments.writer().waitIdle();
    }  // the program ends with the link away
    // Read through a journal object of its own, so it is the file that is checked and not a
    // writer's memory.
    QCOMPARE(practice::AssignJournal(f.journal()).read().size(), 2);
    *f.away = false;
    // Started again: what waits is among the answers shown, and is sent.
    Assignments later(f.opener(), f.journal());
    const auto resumed = later.begin(a, kStudent, 0);
    // Compared before retry() is called: begin() has to add the answers waiting in the journal to
    // those from the store. The options are not shuffled, so the letters are the stored ones.
    QCOMPARE(resumed->given(2)->letters, QStringLiteral("B"));
    QCOMPARE(resumed->given(6)->letters, QStringLiteral("B"));
    later.retry();
    later.writer().waitIdle();
    QVERIFY(later.writer().journal().isEmpty());
    QCOMPARE(f.open()->answers(attempt).size(), 2);
}

// Sends an answer and a hand-in a second time and expects the store to end up as it was after the
// first.
void TestAssignmentRun::replayingSentWritesStoresNothingTwice() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("重发"), rules(30, false));
    store::Attempt attempt;
    store::Marking first;
    {
        Assignments assignments(f.opener(), f.journal());
        auto run = assignments.begin(a, kStudent, 0);
        attempt = run->attempt();
        run->save(1, QStringLiteral("A"));
        run->save(2, QStringLiteral("C"));
        first = handIn(*run).marking;
    }
    // A journal whose rewrite was lost after it had been sent (a crash in
    // between): everything again, with the same hand-in.
    practice::AssignWrite answer{practice::AssignWrite::Kind::Answer, attempt, {1, {QStringLiteral("A")}}, 0, {}};
    // This hand-in bears a later time than the one already stored, and the bank it belongs to.
    practice::AssignWrite hand{practice::AssignWrite::Kind::HandIn, attempt, {}, nowMs(), kBank};
    // Written before the new Assignments is built, so that it finds the file as a restarted
    // program would.
    practice::AssignJournal(f.journal()).write({answer, hand});
    Assignments again(f.opener(), f.journal());
    auto replays = std::make_shared<Replays>();
    again.writer().setReplayed([replays](const practice::AssignWrite&, const HandInOutcome& o) {
        std::lock_guard lock(replays->mutex);
        replays->outcomes << o;
    });
    again.retry();
    again.writer().waitIdle();
    QVERIFY(again.writer().journal().isEmpty());
    const auto s = f.open();
    // Repeating the answer to question 1 adds no second one and leaves the answer to question 2 in
    // place.
    QCOMPARE(s->answers(attempt).size(), 2);
    QCOMPARE(s->attempts(a.id, kStudent).size(), 1);
    QCOMPARE(replays->count(), 1);
    // The repeated hand-in is still reported, with the marking of the first: A is right for
    // question 1 and C wrong for question 2, so 10 points.
    QCOMPARE(replays->outcomes.first().marking.score, first.score);
    QCOMPARE(first.score, 10);
}

// A second start is refused in two stages, first because of the hand-in waiting in the journal and
// then by the store itself.
void TestAssignmentRun::handedInHereCannotStartAgain() {
    Folder f;
    const store::Assignment a = f.publish(QStringLiteral("已交"), rules(30, false));
    Assignments assignments(f.opener(), f.journal());
    auto run = assignments.begin(a, kStudent, 0);
    *f.away = true;
    QCOMPARE(handIn(*run).kind, HandInOutcome::Kind::Kept);
    *f.away = false;
    // Not started again while its hand-in waits here.
    QVERIFY_THROWS_EXCEPTION(store::AssignError, assignments.begin(a, kStudent, 0));
    // The store has not heard of the hand-in yet, so this state has to come from what waits on
    // this computer.
    QCOMPARE(assignments.rows(kBank, kStudent).first().state, QStringLiteral("已交卷 (待提交)"));
    assignments.retry();
    assignments.writer().waitIdle();
    // Sent: the store refuses a second start of a one-attempt assignment.
    QVERIFY_THROWS_EXCEPTION(store::AssignError, assignments.begin(a, kStudent, 0));
    // Handed in without answers, hence the score of 0.
    QCOMPARE(assignments.rows(kBank, kStudent).first().state, QStringLiteral("已交卷 (0)"));
}

QTEST_GUILESS_MAIN(TestAssignmentRun)
#include "tst_assignmentrun.moc"
