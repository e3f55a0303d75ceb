/*
 * Checks the grading functions: ratio, rating word, the check of what was typed to start a test,
 * and the messages about time and results. The first three are table-driven: a _data slot fills
 * rows, and the slot of the same name runs once per row, fetching the columns by name. The last
 * two compare fixed calls directly. No state is shared between the tests.
 */
#include <QTest>

#include "practice/logic/grading.h"
#include "practice/logic/ratio.h"

class TestGrading : public QObject {
    Q_OBJECT

private slots:
    void safeRatio_data();
    void safeRatio();
    void rating_data();
    void rating();
    void testStart_data();
    void testStart();
    void reminders();
    void timeoutText();
};

void TestGrading::safeRatio_data() {
    QTest::addColumn<double>("numerator");
    QTest::addColumn<double>("denominator");
    QTest::addColumn<double>("ratio");
    // A zero denominator has to give 0 rather than infinity, so 5 / 0 is expected as 0.0.
    QTest::newRow("zero count") << 5.0 << 0.0 << 0.0;
    QTest::newRow("zero right") << 0.0 << 30.0 << 0.0;
    QTest::newRow("half") << 15.0 << 30.0 << 0.5;
}

void TestGrading::safeRatio() {
    QFETCH(double, numerator);
    QFETCH(double, denominator);
    QFETCH(double, ratio);
    QCOMPARE(practice::safe_ratio(numerator, denominator), ratio);
}

void TestGrading::rating_data() {
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("word");
    // Right answers as a percentage of the count pick the word: 100 满分, from 90 优秀, from 80 良好,
    // from 70 中等, from 60 及格, below that 不及格. For example 23 of 30 is 76.6, cut to 76, so 中等. Two
    // edge rows: 0 of 0 rates as 不及格, and 4 of 3, above 100 percent, has no word at all.
    const struct {
        int right, count;
        const char* word;
    } rows[] = {
        {30, 30, "满分"},
        {29, 30, "优秀"},
        {27, 30, "优秀"},
        {24, 30, "良好"},
        {23, 30, "中等"},
        {21, 30, "中等"},
        {19, 30, "及格"},
        {18, 30, "及格"},
        {17, 30, "不及格"},
        {0, 30, "不及格"},
        {10, 10, "满分"},
        {9, 10, "优秀"},
        {8, 10, "良好"},
        {7, 10, "中等"},
        {6, 10, "及格"},
        {5, 10, "不及格"},
        // every band starts exactly at its limit; the percentage is truncated
        {60, 100, "及格"},
        {59, 100, "不及格"},
        {70, 100, "中等"},
        {69, 100, "及格"},
        {80, 100, "良好"},
        {79, 100, "中等"},
        {90, 100, "优秀"},
        {89, 100, "良好"},
        {99, 100, "优秀"},
        {3, 5, "及格"},
        {2, 3, "及格"},
        {57, 100, "不及格"},
        {0, 0, "不及格"},
        {4, 3, ""},
    };
    for (const auto& r : rows)
        QTest::addRow("%d of %d", r.right, r.count) << r.right << r.count << QString::fromUtf8(r.word);
}

void TestGrading::rating() {
    QFETCH(int, right);
    QFETCH(int, count);
    QFETCH(QString, word);
    QCOMPARE(practice::cj(right, count), word);
}

// The count and minutes are given as typed text, total is the size of the bank. In refused rows n
// and secs are mere fillers, since testStart() returns before comparing them.
void TestGrading::testStart_data() {
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("minutes");
    QTest::addColumn<int>("total");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("secs");
    QTest::newRow("defaults") << "30"
                              << "45" << 100 << false << 30 << 2700;
    // Asking 30 of a bank of 12 is no error; the count is lowered to 12.
    QTest::newRow("capped at the bank") << "30"
                                        << "45" << 12 << false << 12 << 2700;
    QTest::newRow("blanks around") << " 5 "
                                   << " 1 " << 12 << false << 5 << 60;
    QTest::newRow("zero minutes") << "5"
                                  << "0" << 12 << false << 5 << 0;
    QTest::newRow("count no number") << "abc"
                                     << "45" << 12 << true << 0 << 0;
    QTest::newRow("count fraction") << "2.5"
                                    << "45" << 12 << true << 0 << 0;
    QTest::newRow("count empty") << ""
                                 << "45" << 12 << true << 0 << 0;
    QTest::newRow("count zero") << "0"
                                << "45" << 12 << true << 0 << 0;
    QTest::newRow("count negative") << "-3"
                                    << "45" << 12 << true << 0 << 0;
    QTest::newRow("time no number") << "5"
                                    << "x" << 12 << true << 0 << 0;
    QTest::newRow("time negative: untimed") << "5"
                                            << "-1" << 12 << false << 5 << -60;
    // The number itself fits an int, but times 60 it is -120000000000, which does not, so the
    // input is refused.
    QTest::newRow("time underflows") << "5"
                                     << "-2000000000" << 12 << true << 0 << 0;
    QTest::newRow("time overflows") << "5"
                                    << "2000000000" << 12 << true << 0 << 0;
    QTest::newRow("empty bank") << "5"
                                << "45" << 0 << true << 0 << 0;
}

void TestGrading::testStart() {
    QFETCH(QString, count);
    QFETCH(QString, minutes);
    QFETCH(int, total);
    QFETCH(bool, refused);
    QFETCH(int, n);
    QFETCH(int, secs);
    const auto start = practice::checkTestStart(count, minutes, total);
    // An empty problem text means the start is accepted.
    QCOMPARE(!start.problem.isEmpty(), refused);
    if (refused) return;
    QCOMPARE(start.n, n);
    QCOMPARE(start.testsecs, secs);
}

// The first argument is the length of the test, the second the seconds left. A reminder appears at
// exactly 300 and 60 seconds, so 299 gives an empty string.
void TestGrading::reminders() {
    QCOMPARE(practice::reminderText(600, 300), QStringLiteral("还剩 5 分钟"));
    QCOMPARE(practice::reminderText(600, 60), QStringLiteral("还剩 1 分钟"));
    QCOMPARE(practice::reminderText(600, 299), QString());
    QCOMPARE(practice::reminderText(300, 300), QString());  // only tests longer than that
    QCOMPARE(practice::reminderText(300, 60), QStringLiteral("还剩 1 分钟"));
    QCOMPARE(practice::reminderText(60, 60), QString());
    QCOMPARE(practice::reminderText(-60, -60), QString());
    QCOMPARE(practice::unansweredQuestion(3), QStringLiteral("还有 3 题未作答，确定交卷吗?"));
}

// The rating is passed in ready-made, and the counts need not add up: 25 right and 3 wrong of 30
// leave 2 unanswered.
void TestGrading::timeoutText() {
    QCOMPARE(practice::timeoutMessage(30, 25, 3, QStringLiteral("良好")),
             QStringLiteral("测试完成!\r\n共 30 题,答对 25 道题,答错 3 道题.成绩: 良好\r\n"
                            "请继续努力!加油!"));
}

QTEST_GUILESS_MAIN(TestGrading)
#include "tst_grading.moc"
