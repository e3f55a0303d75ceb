/*
 * Turns settings texts and ID lists into the questions of a practice. selectQuestions() checks the
 * mode, the count and the bank's size, then what the chosen mode needs; the first failure fills
 * refusal and leaves n at 0. Random mode draws through getrandom(), which takes its positions from
 * drawPositions().
 */
#include "practice/logic/selection.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <random>

#include "basics/text.h"

namespace practice {

namespace {

// Seeded once, on first use, then shared by the draws. Drawing changes its state without a lock,
// so two threads must not draw at the same time.
std::mt19937& generator() {
    static std::mt19937 gen{std::random_device{}()};
    return gen;
}

}  // namespace

QList<int> drawPositions(int t, int size) {
    QList<int> pool(std::max(size, 0));
    std::iota(pool.begin(), pool.end(), 0);
    const int count = std::clamp(t, 0, static_cast<int>(pool.size()));
    // Step i swaps a random entry from i onwards into place i, so places already filled stay fixed
    // and no position comes twice. With size 5 and t 2, two swaps run and the first two entries
    // are the draw.
    for (int i = 0; i < count; ++i) {
        std::uniform_int_distribution<int> pick(i, static_cast<int>(pool.size()) - 1);
        pool.swapItemsAt(i, pick(generator()));
    }
    pool.resize(count);
    pool.squeeze();  // a draw of a few questions keeps none of the bank's size
    return pool;
}

QStringList getrandom(int t, const QStringList& st) {
    QStringList drawn;
    for (const int position : drawPositions(t, static_cast<int>(st.size()))) drawn << st[position];
    return drawn;
}

std::optional<int> wholeNumber(const QString& text) {
    bool ok = false;
    // A number too large for int fails here just like text that is no number.
    const int value = basics::trim(text).toInt(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<int> parseCount(const QString& text) {
    const auto value = wholeNumber(text);
    if (!value || *value <= 0) return std::nullopt;
    return value;
}

RangeParse parseRange(const QString& text, int total) {
    const QString badForm = QStringLiteral("指定练习的范围应为两个整数,例如:1-10,请重新设置!");
    const int dash = text.indexOf(QLatin1Char('-'));
    if (dash < 0) return {std::nullopt, badForm};
    // Everything after the first dash must be one number: "1-5-9" leaves "5-9" and is refused. The
    // upper end is checked against the total before the lower one is read, which decides the
    // message when both are wrong.
    const auto upper = wholeNumber(text.mid(dash + 1));
    if (!upper) return {std::nullopt, badForm};
    if (*upper > total) return {std::nullopt, QStringLiteral("题库没有这么多题目,请重新设置!")};
    const auto lower = wholeNumber(text.left(dash));
    if (!lower) return {std::nullopt, badForm};
    if (*lower < 1) return {std::nullopt, QStringLiteral("指定练习的起始题号不能小于1,请重新设置!")};
    if (*lower > *upper) return {std::nullopt, QStringLiteral("指定练习的起始题号大于结束题号,请重新设置!")};
    return {Range{*lower, *upper}, QString()};
}

Selection selectQuestions(Mode mode, const QString& countText, const QStringList& ids, const QStringList& chapterIds,
                          const QString& rangeText) {
    Selection s;
    if (mode == Mode::None) {
        s.refusal = QStringLiteral("请先在设置页选择一种练习模式!");
        return s;
    }
    const auto count = parseCount(countText);
    if (!count) {
        s.refusal = QStringLiteral("每次练习题目数应为大于0的整数,请重新设置!");
        return s;
    }
    const int total = static_cast<int>(ids.size());
    if (total == 0) {
        s.refusal = QStringLiteral("题库中没有题目,无法练习!");
        return s;
    }
    s.n = std::min(*count, total);

    switch (mode) {
        case Mode::InOrder:
            s.picked = ids.mid(0, s.n);
            break;
        case Mode::Random:
            s.picked = getrandom(s.n, ids);
            break;
        case Mode::Chapter:
            if (chapterIds.isEmpty()) {
                s.refusal = QStringLiteral("所选章节没有题目,请重新设置!");
                s.n = 0;
                return s;
            }
            // The whole chapter is kept and n alone limits the questions: a count of 30 asks 30 of
            // a chapter of 40, but 12 of a chapter of 12.
            s.picked = chapterIds;
            s.n = std::min<int>(s.n, chapterIds.size());
            break;
        case Mode::Range: {
            const RangeParse r = parseRange(rangeText, total);
            if (!r.range) {
                s.refusal = r.message;
                s.n = 0;
                return s;
            }
            // Converts 1-based inclusive ends to a 0-based start and a length: "3-7" becomes
            // mid(2, 5).
            s.picked = ids.mid(r.range->lower - 1, r.range->upper - r.range->lower + 1);
            s.n = std::min<int>(s.n, s.picked.size());
            break;
        }
        case Mode::None:
            break;
    }
    return s;
}

}  // namespace practice
