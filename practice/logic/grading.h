#pragma once

#include <QString>

namespace practice {

/// The rating word of `right` answers out of `count` questions: "满分",
/// "优秀", "良好", "中等", "及格" or "不及格" by the whole percentage
/// (truncated); empty when more answers are right than there are questions.
QString cj(double right, double count);

/// Checks of a test start on the texts of the settings page. On success
/// `problem` is empty, `n` is the test length capped at `total` and
/// `testsecs` the test time in seconds; a negative time is an untimed test
/// (negative seconds: the countdown never ends it).
struct TestStart {
    QString problem;
    int n = 0;
    int testsecs = 0;
};
TestStart checkTestStart(const QString& countText, const QString& timeText, int total);

/// The reminder of a test of `testSeconds` when `secondsLeft` remain: "还剩
/// 5 分钟" and "还剩 1 分钟" at those moments, only in a test longer than
/// that; empty otherwise (and always in an untimed test).
QString reminderText(int testSeconds, int secondsLeft);

/// The question "交 卷" asks when questions are unanswered.
QString unansweredQuestion(int unanswered);

/// The closing message of a test that ran out of time.
QString timeoutMessage(int n, int right, int wrong, const QString& rating);

}  // namespace practice
