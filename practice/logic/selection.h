#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace practice {

/// `t` entries of `st` at distinct positions, in random order, drawn
/// uniformly over the whole of `st` (a partial Fisher–Yates shuffle). `t` is
/// clamped to 0..st.size(); `st` itself is not changed. Entries that repeat in
/// `st` may repeat in the result, so the draw always ends.
QStringList getrandom(int t, const QStringList& st);

/// The draw of getrandom() as positions: `t` distinct positions of
/// 0..size-1 in random order (`t` clamped to 0..size), so that a draw over a
/// large array need not copy it.
QList<int> drawPositions(int t, int size);

/// The practice modes of the settings page's radio boxes.
enum class Mode { None = 0, InOrder = 1, Random = 2, Chapter = 3, Range = 4 };

/// A whole number read from a settings text (blanks around it allowed).
std::optional<int> wholeNumber(const QString& text);

/// The practice or test count of a settings text: a whole number above 0, or
/// nothing.
std::optional<int> parseCount(const QString& text);

/// A range "a-b" of 1-based positions, both ends included.
struct Range {
    int lower = 0;
    int upper = 0;
};

/// Either a range or the message that refuses the text.
struct RangeParse {
    std::optional<Range> range;
    QString message;
};

/// Reads the range text of the "指定练习" mode (already trimmed) against a
/// bank of `total` questions: two whole numbers joined by "-", the upper one
/// read in full, 1 <= lower <= upper <= total.
RangeParse parseRange(const QString& text, int total);

/// What a practice start asks, or why it starts nothing.
struct Selection {
    QStringList picked;  ///< IDs in asking order; may hold more than `n`
    int n = 0;           ///< questions to ask
    QString refusal;     ///< non-empty: nothing is asked; show it
    bool ok() const { return refusal.isEmpty(); }
};

/// Selects the questions of a practice. `ids` are the bank's IDs in
/// ascending order (store::Bank::ids()); `chapterIds` the IDs of the chosen
/// chapter in query order (store::Bank::chapterIds(), used by Mode::Chapter
/// only); `rangeText` the trimmed range (Mode::Range).
Selection selectQuestions(Mode mode, const QString& countText, const QStringList& ids, const QStringList& chapterIds,
                          const QString& rangeText);

}  // namespace practice
