#pragma once

#include <QString>

class QLabel;
class QPlainTextEdit;

namespace platform {

/// How much of a stored text the question pages lay out. A question field
/// may be megabytes long (a workbook or another tool can store anything),
/// and a label lays out all of its text before it can be shown: 10 MB took
/// 8 s. The pages show what fits; the data behind them stays whole.
constexpr int kLabelChars = 240;  ///< an option label: about four lines of the page
constexpr int kLabelLines = 4;
constexpr int kTipChars = 1000;            ///< the tooltip of a cut label
constexpr int kTypeChars = 20;             ///< a question type (单选题 and the like) in its label
constexpr int kPathChars = 260;            ///< a picture path named in a message
constexpr int kMemoParagraphChars = 4000;  ///< a memo paragraph laid out at once

/// At most `maxChars` characters and `maxLines` lines of `text`; a text that
/// is cut ends with "…" (within `maxChars`).
QString shortened(const QString& text, int maxChars, int maxLines = 1);

/// Shows `text` in `label`, cut to kLabelChars characters and kLabelLines
/// lines. When it is cut, the tooltip shows it up to kTipChars characters,
/// wrapped; otherwise the label has no tooltip.
void setLabelText(QLabel* label, const QString& text);

/// Puts the whole of `text` into a read-only memo. A paragraph longer than
/// kMemoParagraphChars is shown as several of at most that length (a memo
/// lays out each paragraph whole, and one of 10 MB took over a second); every
/// character stays in the memo, in order.
void setMemoText(QPlainTextEdit* memo, const QString& text);

}  // namespace platform
