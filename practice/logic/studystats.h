#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "store/study.h"

namespace practice {

/// Whole percent of `right` out of `answers`, truncated; 0 for no answers.
int percentOf(int right, int answers);

/// The accuracy of one chapter, as the bar chart shows it.
struct ChapterAccuracy {
    QString chapter;
    int answers = 0;
    int right = 0;
    int percent = 0;
    bool operator==(const ChapterAccuracy&) const = default;
};

/// The chapters' accuracies, weakest first: lowest accuracy (compared
/// exactly, not by the rounded percent), then more answers, then chapter.
QList<ChapterAccuracy> chapterAccuracies(const QList<store::Tally>& byChapter);

/// The chapter of lowest accuracy among those with at least `minAnswers`
/// answers, or nothing when no chapter has that many.
std::optional<QString> weakestChapter(const QList<store::Tally>& byChapter, int minAnswers = 5);

/// One point of the test line chart: when, and the percentage right.
struct TestPoint {
    qint64 at = 0;  ///< ms since 1970
    int percent = 0;
    bool operator==(const TestPoint&) const = default;
};
QList<TestPoint> testPoints(const QList<store::TestEntry>& tests);

/// Answers and right answers of the days in `byDay`.
store::StudyTotals sumOf(const QList<store::Tally>& byDay);

/// Where an order practice goes on: the 0-based index into `ids` (the bank's
/// IDs in order) of the question to ask next. The saved question is found
/// by its ID; when it is gone, the saved position is taken. Nothing when
/// neither is in the bank any more.
std::optional<int> resumeIndex(const QStringList& ids, const store::OrderPosition& saved);

/// The position to save after the question at `index` of `ids` was
/// answered: the next question, or nothing after the last one (the
/// practice went through the whole bank).
std::optional<store::OrderPosition> positionAfter(const QStringList& ids, int index);

}  // namespace practice
