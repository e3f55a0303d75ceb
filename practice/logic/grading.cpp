/*
 * Turns the figures of a test into the words shown for them and checks the settings texts before a
 * test starts. The functions share no state and work only from their arguments, so a start that
 * fails a check is reported through the returned text.
 */
#include "practice/logic/grading.h"

#include <climits>
#include <cmath>

#include "basics/text.h"
#include "practice/logic/ratio.h"

namespace practice {

QString cj(double right, double count) {
    // The percentage is taken from right × 100 ÷ count rather than from the
    // rounded ratio times 100: 57 of 100 must give 57, not 56.999….
    const double pct = safe_ratio(right, count) == 0 ? 0 : std::trunc(right * 100.0 / count);
    // The truncated value is whole, so the bands leave no gap between 89 and 90: 8 of 9 gives
    // 88.9, cut to 88, "良好". Above 100 no band matches.
    if (pct == 100) return QStringLiteral("满分");
    if (pct >= 90 && pct <= 99) return QStringLiteral("优秀");
    if (pct >= 80 && pct <= 89) return QStringLiteral("良好");
    if (pct >= 70 && pct <= 79) return QStringLiteral("中等");
    if (pct >= 60 && pct <= 69) return QStringLiteral("及格");
    if (pct < 60) return QStringLiteral("不及格");
    return {};
}

TestStart checkTestStart(const QString& countText, const QString& timeText, int total) {
    TestStart start;
    bool countOk = false;
    bool timeOk = false;
    const int count = basics::trim(countText).toInt(&countOk);
    const int minutes = basics::trim(timeText).toInt(&timeOk);
    // The first failed check wins, and n and testsecs then stay 0.
    if (!countOk)
        start.problem = QStringLiteral("测试题数必须是整数,请在设置中重新输入!");
    else if (count <= 0)
        start.problem = QStringLiteral("测试题数必须大于0,请在设置中重新输入!");
    else if (!timeOk)
        start.problem = QStringLiteral("测试时间必须是整数分钟,请在设置中重新输入!");
    else if (minutes > INT_MAX / 60 || minutes < INT_MIN / 60)
        start.problem = QStringLiteral("测试时间太长,请在设置中重新输入!");
    else if (total <= 0)
        start.problem = QStringLiteral("题库中没有题目,无法进行模拟测试!");
    if (!start.problem.isEmpty()) return start;
    // With 40 questions in the bank, "100" and "30" give 40 questions and 1800 seconds; the range
    // check above keeps the product within int.
    start.n = qMin(count, total);
    start.testsecs = minutes * 60;
    return start;
}

QString timeoutMessage(int n, int right, int wrong, const QString& rating) {
    return QStringLiteral("测试完成!\r\n共 %1 题,答对 %2 道题,答错 %3 道题.成绩: %4\r\n请继续努力!加油!")
        .arg(n)
        .arg(right)
        .arg(wrong)
        .arg(rating);
}

}  // namespace practice

namespace practice {

QString reminderText(int testSeconds, int secondsLeft) {
    for (const int minutes : {5, 1}) {
        // Matches on the exact second, so a countdown that skips 300 gives no five-minute
        // reminder. A test of exactly 300 seconds gets only the one-minute one.
        if (secondsLeft == minutes * 60 && testSeconds > minutes * 60)
            return QStringLiteral("还剩 %1 分钟").arg(minutes);
    }
    return {};
}

QString unansweredQuestion(int unanswered) { return QStringLiteral("还有 %1 题未作答，确定交卷吗?").arg(unanswered); }

}  // namespace practice
