/*
 * Drives a mock test through its life without a window: begin with IDs and an order, show a
 * question, confirm an answer, move on, grade, finish. show() comes before each confirmation
 * because it sets the standard answer that the ticks are compared with. The options are shuffled,
 * so the tests ask stdans() for the right letter instead of fixing one. Answers end up as records,
 * from which the counts, marks, rating and result row are checked.
 */
#include <QTest>

#include "practice/logic/mocktest.h"
#include "questionrows.h"

using practice::AnswerRecord;
using practice::MockTest;
using Mark = practice::MockTest::Mark;

// Has to stand at global scope, outside the unnamed namespace below; it makes the type known to
// Qt's meta-type system.
Q_DECLARE_METATYPE(practice::MockTest::Mark)

namespace {

using practicetest::question;
using practicetest::ticks;

/// A displayed letter that is not the standard answer on screen.
QString wrongLetter(const MockTest& test) { return test.stdans() == QStringLiteral("A") ? "B" : "A"; }

/// A test of questions 1..count of a bank of IDs "10", "20", … in bank order.
MockTest testOf(int count, int seconds = 600) {
    QStringList ids;
    QList<int> order;
    // A count of 3 gives the IDs 10, 20, 30 and the order 0, 1, 2, so question 1 is ID 10.
    for (int i = 0; i < count; ++i) {
        ids << QString::number(10 * (i + 1));
        order << i;
    }
    MockTest test;
    // The last argument is the start tick in milliseconds.
    test.begin(ids, order, seconds, 1000);
    return test;
}

}  // namespace

// Each slot builds its own MockTest, so the tests do not depend on the order they run in.
class TestMockTest : public QObject {
    Q_OBJECT

private slots:
    void beginsClean();
    void questionsArePositionsInTheIdList();
    void records_data();
    void records();
    void recordsOnePerQuestion();
    void optionOrderKeptForTheTest();
    void fillInRecordsBlanks();
    void marks();
    void countdown_data();
    void countdown();
    void clock();
    void endingLocksTheAnswers();
};

// Uses up a test first, with one answer confirmed, graded and finished, so that the second begin()
// has records, counts, marks and a shown question to clear.
void TestMockTest::beginsClean() {
    MockTest test = testOf(3);
    test.show(question(QStringLiteral("单选题"), QStringLiteral("A")));
    test.confirm(ticks(test.stdans()));
    test.grade();
    test.finish();

    QStringList ids{"7", "8", "9"};
    // The number of questions follows the order list, not the ID list: two positions out of three
    // IDs give n() == 2.
    test.begin(ids, {2, 0}, 120, 5000);
    QVERIFY(test.running());
    QCOMPARE(test.n(), 2);
    QCOMPARE(test.cur(), 0);
    QVERIFY(test.records().isEmpty());
    QCOMPARE(test.rightnum() + test.wrongnum(), 0);
    QCOMPARE(test.mark(1), Mark::Open);
    QCOMPARE(test.mark(2), Mark::Open);
    QCOMPARE(test.testsecs(), 120);
    QCOMPARE(test.starttick(), quint32(5000));
    QCOMPARE(test.clockText(), QStringLiteral("00:00:00"));
    // The question shown before begin() is forgotten; show() has to be called before there is a
    // standard answer again.
    QCOMPARE(test.stdans(), QString());
    QCOMPARE(test.progressText(), QStringLiteral("当前测试题量: 1 / 2"));
}

void TestMockTest::questionsArePositionsInTheIdList() {
    const QStringList ids{"3", "1", "x'2", "9"};
    MockTest test;
    // Positions count from 0 while question numbers count from 1: the order 3, 0, 2 makes question
    // 1 ids[3], which is "9". cur() is the position counted from 0.
    test.begin(ids, {3, 0, 2}, 60, 0);
    QCOMPARE(test.id(1), QStringLiteral("9"));
    QCOMPARE(test.id(2), QStringLiteral("3"));
    QCOMPARE(test.id(3), QStringLiteral("x'2"));
    QCOMPARE(test.currentId(), QStringLiteral("9"));
    QVERIFY(test.next());
    QVERIFY(test.next());
    QCOMPARE(test.currentId(), QStringLiteral("x'2"));
    QVERIFY(!test.next());  // the last question: nothing further
    QCOMPARE(test.cur(), 2);
    // Numbers outside 1 to n are refused, and the current question stays where it was.
    QVERIFY(!test.revisit(0));
    QVERIFY(!test.revisit(4));
    QCOMPARE(test.cur(), 2);
    QVERIFY(test.revisit(1));
    QCOMPARE(test.currentId(), QStringLiteral("9"));
}

// The record of one confirmation: the question's number, the displayed
// letters given and whether they equal the standard answer on screen.
void TestMockTest::records_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("answer");
    // Words stand in for letters because the displayed letters depend on the shuffle; records()
    // turns them into letters once the question is shown.
    QTest::addColumn<QString>("given");  // "right", "wrong", "none", "all"
    QTest::addColumn<bool>("right");
    QTest::newRow("single, right") << "单选题"
                                   << "B"
                                   << "right" << true;
    QTest::newRow("single, wrong") << "单选题"
                                   << "B"
                                   << "wrong" << false;
    QTest::newRow("single, nothing ticked") << "单选题"
                                            << "B"
                                            << "none" << false;
    // Only the last tick, D, is kept. The four-letter answer makes this wrong in every shuffle;
    // with a one-letter answer, D would sometimes be right.
    QTest::newRow("single, all ticked: the last counts") << "单选题"
                                                         << "ABCD"
                                                         << "all" << false;
    QTest::newRow("multiple, right") << "多选题"
                                     << "CA"
                                     << "right" << true;
    QTest::newRow("multiple, all ticked") << "多选题"
                                          << "ABCD"
                                          << "all" << true;
    QTest::newRow("true/false, right") << "判断题"
                                       << "B"
                                       << "right" << true;
    // Lower-case letters match no option, so the standard answer on screen is empty and an empty
    // confirmation equals it.
    QTest::newRow("small letters: nothing is right") << "单选题"
                                                     << "ab"
                                                     << "none" << true;
}

void TestMockTest::records() {
    QFETCH(QString, type);
    QFETCH(QString, answer);
    QFETCH(QString, given);
    QFETCH(bool, right);
    MockTest test = testOf(12);
    // Jumps straight to question 12, so the record must carry the question's number and not its
    // place in the list, where it is the first.
    QVERIFY(test.revisit(12));
    test.show(question(type, answer));
    // Stays empty for "none".
    QString letters;
    if (given == QLatin1String("right")) letters = test.stdans();
    if (given == QLatin1String("wrong")) letters = wrongLetter(test);
    if (given == QLatin1String("all")) letters = QStringLiteral("ABCD");
    const auto record = test.confirm(ticks(letters));
    QVERIFY(record);
    // With all four ticked, a multiple choice records ABCD, while the other types keep just the
    // last letter, D.
    const QString expected = given == QLatin1String("all") && type != QStringLiteral("多选题") ? "D" : letters;
    QCOMPARE(*record, (AnswerRecord{12, expected, right}));
    QCOMPARE(test.records(), QList<AnswerRecord>{*record});
    QCOMPARE(test.record(12), std::optional<AnswerRecord>(*record));
    QVERIFY(!test.record(11));
    QCOMPARE(test.rightnum(), right ? 1 : 0);
    QCOMPARE(test.wrongnum(), right ? 0 : 1);
}

// Answers three questions, then changes two of them. The counts must follow the current records,
// so right plus wrong stays 3 however often a question is confirmed.
void TestMockTest::recordsOnePerQuestion() {
    MockTest test = testOf(3);
    const auto single = question(QStringLiteral("单选题"), QStringLiteral("B"));
    test.show(single);
    const QString right1 = test.stdans();
    test.confirm(ticks(right1));
    test.next();
    test.show(single);
    test.confirm(ticks(wrongLetter(test)));
    test.next();
    test.show(single);
    // Confirming with nothing ticked still makes a record, and it counts as wrong.
    test.confirm(ticks(QString()));
    QCOMPARE(test.records().size(), 3);
    QCOMPARE(test.rightnum(), 1);
    QCOMPARE(test.wrongnum(), 2);

    // Changing the answer to question 1 replaces its record in place.
    test.revisit(1);
    test.show(single);
    test.confirm(ticks(wrongLetter(test)));
    QCOMPARE(test.records().size(), 3);
    QCOMPARE(test.records()[0].number, 1);
    QVERIFY(!test.records()[0].right);
    // Question 1 was the only right one, so the counts go from 1 and 2 to 0 and 3.
    QCOMPARE(test.rightnum(), 0);
    QCOMPARE(test.wrongnum(), 3);

    test.revisit(3);
    test.show(single);
    test.confirm(ticks(test.stdans()));
    QCOMPARE(test.rightnum() + test.wrongnum(), 3);
    QCOMPARE(test.rightnum(), 1);
    QCOMPARE(test.records()[2], (AnswerRecord{3, test.stdans(), true}));
}

void TestMockTest::optionOrderKeptForTheTest() {
    MockTest test = testOf(2);
    const auto single = question(QStringLiteral("单选题"), QStringLiteral("C"));
    test.show(single);
    // A copy to compare with after the other question has been shown in between.
    const QStringList first = test.optorder();
    QCOMPARE(first.size(), 4);
    // Other questions draw orders of their own; coming back shows the first again.
    for (int round = 0; round < 10; ++round) {
        test.revisit(2);
        test.show(single);
        test.revisit(1);
        test.show(single);
        QCOMPARE(test.optorder(), first);
    }
    // The type changed meanwhile to true/false: two options, drawn anew.
    test.show(question(QStringLiteral("判断题"), QStringLiteral("A")));
    QCOMPARE(test.optorder().size(), 2);
    test.clearQuestion();
    QCOMPARE(test.stdans(), QString());
}

void TestMockTest::fillInRecordsBlanks() {
    MockTest test = testOf(2);
    store::Question row;
    row.type = QStringLiteral("填空题");
    row.stem = QStringLiteral("____和____");
    // A bar separates the answers of the blanks, here one for each of the two.
    row.answer = QStringLiteral("甲|乙");
    test.show(row);
    QCOMPARE(test.blankFields(), 2);
    QVERIFY(test.optorder().isEmpty());
    const auto wrong = test.confirmBlanks({QStringLiteral("甲"), QString()});
    QVERIFY(wrong);
    // The record's answer joins the blanks with bars, so 甲 and an empty second blank become "甲|".
    // The blanks are also kept one by one, and a single wrong blank makes the whole answer wrong.
    QCOMPARE(*wrong, (AnswerRecord{1, QStringLiteral("甲|"), false, {QStringLiteral("甲"), QString()}}));
    QCOMPARE(test.mark(1), MockTest::Mark::Answered);
    // Answered again: the record is replaced, and graded like any other.
    test.confirmBlanks({QStringLiteral("甲"), QStringLiteral("乙")});
    QCOMPARE(test.records().size(), 1);
    QCOMPARE(test.rightnum(), 1);
    QCOMPARE(test.wrongnum(), 0);
    QCOMPARE(test.record(1)->blanks, (QStringList{QStringLiteral("甲"), QStringLiteral("乙")}));
    test.next();
    test.show(question(QStringLiteral("单选题"), QStringLiteral("B")));
    // Showing a choice question resets the number of blanks, which tells the two kinds of question
    // apart.
    QCOMPARE(test.blankFields(), 0);
    test.confirm(ticks(wrongLetter(test)));
    test.grade();
    QCOMPARE(test.mark(1), MockTest::Mark::Right);
    QCOMPARE(test.mark(2), MockTest::Mark::Wrong);
    // Shown again later, it keeps no option order to keep.
    test.revisit(1);
    test.show(row);
    QVERIFY(test.optorder().isEmpty());
    QCOMPARE(test.blankFields(), 2);
}

// Until grade() is called, right and wrong answers both show as Answered, so the marks do not give
// the result away during the test.
void TestMockTest::marks() {
    MockTest test = testOf(3);
    const auto single = question(QStringLiteral("单选题"), QStringLiteral("A"));
    test.show(single);
    test.confirm(ticks(test.stdans()));
    test.next();
    test.show(single);
    test.confirm(ticks(wrongLetter(test)));
    QCOMPARE(test.mark(1), Mark::Answered);
    QCOMPARE(test.mark(2), Mark::Answered);
    QCOMPARE(test.mark(3), Mark::Open);

    test.grade();
    QCOMPARE(test.mark(1), Mark::Right);
    QCOMPARE(test.mark(2), Mark::Wrong);
    QCOMPARE(test.mark(3), Mark::Open);  // never confirmed
    // A confirmation after grading (the store failed, the test runs on).
    test.revisit(1);
    test.show(single);
    // grade() does not lock the answers, as finish() does. A new confirmation is accepted and its
    // mark falls back from Right to Answered.
    test.confirm(ticks(test.stdans()));
    QCOMPARE(test.mark(1), Mark::Answered);
}

void TestMockTest::countdown_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("ticks");  // to the time-out; 0: never
    QTest::newRow("one minute") << 60 << 60;
    // No time at all runs out on the first tick, not before it.
    QTest::newRow("zero") << 0 << 1;
    // A negative length means untimed: the countdown never ends and the seconds stay at -60.
    QTest::newRow("negative") << -60 << 0;
}

void TestMockTest::countdown() {
    QFETCH(int, seconds);
    // Hides the ticks() helper inside this function, where the name is the number of the tick that
    // ends the test.
    QFETCH(int, ticks);
    MockTest test = testOf(1, seconds);
    // Goes on well past the end, so that ticks after the time-out are checked too.
    for (int tick = 1; tick <= 200; ++tick) {
        const bool timedOut = test.countDown();
        // With 60 seconds, tick 59 gives false and tick 60 true, and each later tick still gives
        // true while testsecs() stays at 0.
        QCOMPARE(timedOut, ticks > 0 && tick >= ticks);
        if (ticks > 0) QCOMPARE(test.testsecs(), std::max(seconds - tick, 0));
    }
    if (ticks == 0) QCOMPARE(test.testsecs(), seconds);
}

void TestMockTest::clock() {
    QStringList ids{"1"};
    MockTest test;
    test.begin(ids, {0}, 600, 4294960000u);  // near the wrap of the tick counter
    // The sum wraps: 4294960000 is 7296 below 2^32, so the tick passed is 58104. Unsigned
    // subtraction still gives 65400 ms, shown as 65 whole seconds.
    test.clockTick(4294960000u + 65400);
    QCOMPARE(test.clockText(), QStringLiteral("00:01:05"));
    // The result row takes the clock as it was last shown.
    test.show(question(QStringLiteral("单选题"), QStringLiteral("A")));
    test.confirm(ticks(test.stdans()));
    // The name goes into the row as given, with its blanks. One right of one is 100 percent, hence
    // 满分.
    const store::ResultRow row = test.resultRow(QStringLiteral(" 张三 "), QStringLiteral("数学"));
    QCOMPARE(row.name, QStringLiteral(" 张三 "));
    QCOMPARE(row.bank, QStringLiteral("数学"));
    QCOMPARE(row.count, 1);
    QCOMPARE(row.rating, QStringLiteral("满分"));
    QCOMPARE(row.right, 1);
    QCOMPARE(row.wrong, 0);
    QCOMPARE(row.elapsed, QStringLiteral("00:01:05"));
}

void TestMockTest::endingLocksTheAnswers() {
    MockTest test = testOf(3);
    const auto single = question(QStringLiteral("单选题"), QStringLiteral("A"));
    test.show(single);
    test.confirm(ticks(test.stdans()));
    // The rating is taken over all the questions, not just the answered ones: 1 of 3 is 33
    // percent, though the one answer given is right.
    QCOMPARE(test.rating(), QStringLiteral("不及格"));  // 1 of 3
    test.finish();
    QVERIFY(!test.running());
    test.next();
    test.show(single);
    // After finish() even a right answer is refused: confirm() returns nothing, no record is added
    // and the mark stays Open.
    QVERIFY(!test.confirm(ticks(test.stdans())));
    QCOMPARE(test.records().size(), 1);
    QCOMPARE(test.mark(2), Mark::Open);
    // Still open for review.
    QVERIFY(test.revisit(1));
    QCOMPARE(test.record(1)->answer, test.records()[0].answer);
}

QTEST_GUILESS_MAIN(TestMockTest)
#include "tst_mocktest.moc"
