/*
 * Turns stored tallies and tests into the figures the study pages show, and converts between a
 * place in the ID list and a saved order position. The functions keep no state and work only on
 * their arguments.
 */
#include "practice/logic/studystats.h"

#include <algorithm>

namespace practice {

// Rounds down, so 2 of 3 gives 66; no answers give 0.
int percentOf(int right, int answers) { return answers > 0 ? int(qint64(right) * 100 / answers) : 0; }

QList<ChapterAccuracy> chapterAccuracies(const QList<store::Tally>& byChapter) {
    QList<ChapterAccuracy> out;
    for (const store::Tally& t : byChapter)
        out << ChapterAccuracy{t.key, t.answers, t.right, percentOf(t.right, t.answers)};
    std::stable_sort(out.begin(), out.end(), [](const ChapterAccuracy& a, const ChapterAccuracy& b) {
        // right/answers compared across: a.right / a.answers < b.right / b.answers
        const qint64 left = qint64(a.right) * b.answers;
        // Comparing products avoids rounding: 1 of 2 against 2 of 3 compares 3 with 4, so the
        // first is weaker. On equal accuracy the chapter with more answers comes first.
        const qint64 rightSide = qint64(b.right) * a.answers;
        if (left != rightSide) return left < rightSide;
        if (a.answers != b.answers) return a.answers > b.answers;
        return a.chapter < b.chapter;
    });
    return out;
}

// Takes the first chapter in weakest-first order that has enough answers.
std::optional<QString> weakestChapter(const QList<store::Tally>& byChapter, int minAnswers) {
    for (const ChapterAccuracy& c : chapterAccuracies(byChapter))
        if (c.answers >= minAnswers) return c.chapter;
    return std::nullopt;
}

QList<TestPoint> testPoints(const QList<store::TestEntry>& tests) {
    QList<TestPoint> points;
    for (const store::TestEntry& t : tests) points << TestPoint{t.at, percentOf(t.right, t.count)};
    return points;
}

store::StudyTotals sumOf(const QList<store::Tally>& byDay) {
    store::StudyTotals totals;
    for (const store::Tally& t : byDay) {
        totals.answers += t.answers;
        totals.right += t.right;
    }
    return totals;
}

// The ID wins, so a reordered bank still resumes correctly. If it is gone, the saved 1-based
// position serves: 6 gives index 5.
std::optional<int> resumeIndex(const QStringList& ids, const store::OrderPosition& saved) {
    const qsizetype found = ids.indexOf(saved.question);
    if (found >= 0) return int(found);
    if (saved.position >= 1 && saved.position <= ids.size()) return saved.position - 1;
    return std::nullopt;
}

// After index 4 it saves ids[5] with position 6; after the last question, nothing.
std::optional<store::OrderPosition> positionAfter(const QStringList& ids, int index) {
    if (index < 0 || index + 1 >= ids.size()) return std::nullopt;
    return store::OrderPosition{ids[index + 1], index + 2};
}

}  // namespace practice
