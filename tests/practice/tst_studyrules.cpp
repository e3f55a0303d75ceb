// The wrong-answer book's entry and leave rule, the review schedule over
// calendar days, the record's figures (chapter accuracy, the weakest
// chapter, test points) and where an order practice goes on.

#include <QTest>

#include "practice/logic/studyrules.h"
#include "practice/logic/studystats.h"

using namespace practice;
using store::ReviewState;
using store::Tally;
using store::WrongState;

// The rules are tested as plain functions: state, answers and times are passed in, so no store,
// window or clock is needed. The two _data functions supply the rows for the tests named like
// them.
class TestStudyRules : public QObject {
    Q_OBJECT

private slots:
    void wrongBook_data();
    void wrongBook();
    void reviewSchedule_data();
    void reviewSchedule();
    void dueOnOldestFirst();
    void chapterFigures();
    void resumeAndPosition();
};

void TestStudyRules::wrongBook_data() {
    QTest::addColumn<int>("leaveAfter");
    QTest::addColumn<QString>("answers");  // w wrong, r right, in order
    QTest::addColumn<bool>("hasEntry");
    QTest::addColumn<bool>("inBook");
    QTest::addColumn<int>("wrongCount");
    QTest::addColumn<int>("streak");
    QTest::newRow("right only: never enters") << 2 << "rr" << false << false << 0 << 0;
    QTest::newRow("wrong enters") << 2 << "w" << true << true << 1 << 0;
    QTest::newRow("one right stays") << 2 << "wr" << true << true << 1 << 1;
    // Leaving the book keeps the entry and its wrong count, but sets the streak back to 0.
    QTest::newRow("two right leave") << 2 << "wrr" << true << false << 1 << 0;
    // The second wrong answer raises the count to 2 and clears the streak, and the last right
    // answer makes it 1.
    QTest::newRow("wrong restarts the count") << 2 << "wrwr" << true << true << 2 << 1;
    QTest::newRow("leave after one") << 1 << "wr" << true << false << 1 << 0;
    QTest::newRow("right after leaving changes nothing") << 1 << "wrr" << true << false << 1 << 0;
    // The wrong count goes on from the earlier stay in the book, so it is 2 and not 1.
    QTest::newRow("enters again") << 1 << "wrw" << true << true << 2 << 0;
    QTest::newRow("ten in a row") << 10 << "wrrrrrrrrr" << true << true << 1 << 9;
    // With the limit held to 10, the tenth right answer in a row takes the question out; a limit
    // of 99 would have kept it in.
    QTest::newRow("out of range is held to 10") << 99 << "wrrrrrrrrrr" << true << false << 1 << 0;
}

void TestStudyRules::wrongBook() {
    QFETCH(int, leaveAfter);
    QFETCH(QString, answers);
    WrongBookRule rule{leaveAfter};
    // Empty until the first wrong answer; right answers alone must leave it empty.
    std::optional<WrongState> entry;
    qint64 at = 1000;
    qint64 lastWrong = 0;
    for (QChar c : answers) {
        // Each answer gets a time of its own. In "wrwr" the wrong ones come at 1001 and 1003, so
        // lastWrong must end at 1003 and not at the final answer's 1004.
        entry = rule.next(entry, c == 'r', ++at);
        if (c == 'w') lastWrong = at;
    }
    QTEST(entry.has_value(), "hasEntry");
    if (!entry) return;
    QTEST(entry->inBook, "inBook");
    QTEST(entry->wrongCount, "wrongCount");
    QTEST(entry->streak, "streak");
    QCOMPARE(entry->lastWrong, lastWrong);
}

void TestStudyRules::reviewSchedule_data() {
    // Answers as (day offset, right); the expected state after the last one.
    QTest::addColumn<QList<int>>("days");
    QTest::addColumn<QString>("answers");
    QTest::addColumn<bool>("scheduled");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("dueIn");  // days after the last answer
    QTest::newRow("wrong: due tomorrow") << QList<int>{0} << "w" << true << 0 << 1;
    QTest::newRow("right when not scheduled") << QList<int>{0} << "r" << false << 0 << 0;
    // The question is due on day 1, so a right answer on day 0 leaves both step and due day as
    // they were.
    QTest::newRow("right before due: nothing") << QList<int>{0, 0} << "wr" << true << 0 << 1;
    QTest::newRow("right when due: 2 days") << QList<int>{0, 1} << "wr" << true << 1 << 2;
    QTest::newRow("right late counts as due") << QList<int>{0, 9} << "wr" << true << 1 << 2;
    QTest::newRow("then 4") << QList<int>{0, 1, 3} << "wrr" << true << 2 << 4;
    QTest::newRow("wrong starts over") << QList<int>{0, 1, 3} << "wrw" << true << 0 << 1;
    // Each answer falls exactly on its due day: the gaps are 1, 2, 4, 7 and 15 days, and the next
    // one is 30.
    QTest::newRow("7, 15, 30, then done") << QList<int>{0, 1, 3, 7, 14, 29} << "wrrrrr" << true << 5 << 30;
    // Day 59 is 29 + 30. A right answer at the last step removes the question from the schedule.
    QTest::newRow("all intervals done") << QList<int>{0, 1, 3, 7, 14, 29, 59} << "wrrrrrr" << false << 0 << 0;
}

void TestStudyRules::reviewSchedule() {
    QFETCH(QList<int>, days);
    QFETCH(QString, answers);
    // An arbitrary day number; only the differences between days matter to the expected values.
    const qint64 start = 2460000;
    std::optional<ReviewState> entry;
    for (int i = 0; i < answers.size(); ++i) entry = ReviewSchedule::next(entry, answers[i] == 'r', start + days[i]);
    QTEST(entry.has_value(), "scheduled");
    if (!entry) return;
    QTEST(entry->step, "step");
    // Fetched only here, because a question without a schedule has no due day to compare.
    QFETCH(int, dueIn);
    QCOMPARE(entry->dueDay, start + days.last() + dueIn);
}

void TestStudyRules::dueOnOldestFirst() {
    auto entry = [](const QString& id, qint64 due) {
        store::ReviewEntry e;
        e.question = id;
        e.state = ReviewState{0, due};
        return e;
    };
    // Day 12 itself counts as due and 13 does not, so "d" is left out. "b" and "e" share day 10
    // and come first.
    const QList<store::ReviewEntry> due =
        ReviewSchedule::dueOn({entry("a", 12), entry("b", 10), entry("c", 11), entry("d", 13), entry("e", 10)}, 12);
    QStringList ids;
    for (const auto& e : due) ids << e.question;
    QCOMPARE(ids, QStringList({"b", "e", "c", "a"}));
}

void TestStudyRules::chapterFigures() {
    // Each tally is a chapter, its number of answers and how many of them were right.
    const QList<Tally> tallies{{"一", 10, 7}, {"二", 4, 0}, {"三", 6, 3}, {"四", 12, 6}, {"五", 3, 1}};
    const QList<ChapterAccuracy> weakestFirst = chapterAccuracies(tallies);
    QStringList order;
    for (const auto& c : weakestFirst) order << c.chapter;
    // 0/4, 1/3 (33%), then 50% with more answers first, then 70%.
    QCOMPARE(order, QStringList({"二", "五", "四", "三", "一"}));
    QCOMPARE(weakestFirst[1].percent, 33);
    // "二" and "五" have fewer than 5 answers.
    QCOMPARE(weakestChapter(tallies), std::optional<QString>("四"));
    QCOMPARE(weakestChapter({{"一", 4, 0}}), std::nullopt);
    QCOMPARE(weakestChapter({}), std::nullopt);

    // 66.7% is cut off, not rounded up.
    QCOMPARE(percentOf(2, 3), 66);
    // No answers at all gives 0 and no division by zero.
    QCOMPARE(percentOf(0, 0), 0);
    store::TestEntry t;
    t.at = 5;
    t.count = 8;
    t.right = 6;
    // 6 of 8 is 75%, at the time 5 of the entry.
    QCOMPARE(testPoints({t}), QList<TestPoint>({{5, 75}}));
    const store::StudyTotals sum = sumOf(tallies);
    QCOMPARE(sum.answers, 35);
    QCOMPARE(sum.right, 17);
}

void TestStudyRules::resumeAndPosition() {
    const QStringList ids{"1", "2", "5", "9"};
    // A position holds a 标识 and a place counted from 1, while the result is an index counted from
    // 0. "5" is found at index 2 although the stored place says 1.
    QCOMPARE(resumeIndex(ids, {"5", 1}), std::optional<int>(2));  // by ID first
    QCOMPARE(resumeIndex(ids, {"7", 4}), std::optional<int>(3));  // gone: by position
    // Place 5 lies beyond the four questions, so there is nowhere to go on.
    QCOMPARE(resumeIndex(ids, {"7", 5}), std::nullopt);
    // The argument is the index of the question just done: after "2" at index 1 comes "5", in
    // third place.
    QCOMPARE(positionAfter(ids, 1), std::optional<store::OrderPosition>({"5", 3}));
    QCOMPARE(positionAfter(ids, 3), std::nullopt);  // through the whole bank
}

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestStudyRules)
#include "tst_studyrules.moc"
