#pragma once

// Reading the text of a Word document (.docx) for the question import: the
// body's paragraphs as lines, with what Word adds that plain text lacks
// (automatic numbering, tables, pictures) turned into text or kept beside
// it, and what cannot be kept as text noted. No widgets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "zipxml/error.h"

namespace docx {

/// A file that cannot be read as a Word document, a damaged or hostile one.
/// Carries a message for the user in Chinese.
using Error = zipxml::Error;

/// Thrown by readLines() when its progress asked it to stop.
class Cancelled : public Error {
public:
    Cancelled();
};

/// Told now and then how far the reading is: `done` of `total` bytes of the
/// document's unpacked body (a total of 0: not known). Returning false
/// stops the reading (readLines() throws Cancelled).
using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

/// The most lines (paragraphs, line breaks, table rows) read: twenty times
/// a bank of 100,000 questions, far below what would exhaust memory.
constexpr int kMaxLines = 2'000'000;
/// The deepest nesting of elements read; Word nests a few dozen at most.
constexpr int kMaxDepth = 256;

/// A picture embedded in the document: the bytes of its part as stored.
struct Picture {
    QByteArray data;
    QString part;  ///< the part it was read from, "word/media/image1.png"
};

/// One line of the document's text.
struct Line {
    QString text;
    /// What the line holds that its text does not carry as it was (a formula,
    /// superscripts, a numbering format that is not read, a picture left
    /// out), each a sentence for the user, each once.
    QStringList notes;
    /// The pictures embedded in the line, in order.
    QList<Picture> pictures;
};

/// The lines of the body of the Word document at `path`, in order:
/// - each paragraph is a line, and each line break in it starts another;
/// - a paragraph of a numbered list begins with its number as Word shows it
///   ("1.", "(2)", "A.", "b)") for decimal and letter numbering; other
///   numbering formats (roman, Chinese, bullets) are left out and noted;
/// - each row of a table is one line, its cells joined by a tab, a cell that
///   holds only an option letter ("A") joined to the next as "A.";
/// - formulas are read as linear text (x^(2), (a)/(b), √(x)) and noted, as
///   are sub- and superscripts (written as Unicode sub- and superscript
///   characters where these exist, else as _(…) and ^(…)) and equation
///   objects (left out, "[公式]" in their place);
/// - pictures embedded in the document come with their line; linked ones,
///   and those too large, are left out and noted.
/// Deleted text of tracked changes, field codes and the alternative
/// (fallback) content of drawings are not read. Throws Error (in Chinese)
/// for a missing file, a file that is no Word document (a Word 97-2003 or
/// WPS document, an encrypted one, a workbook, anything else), a damaged
/// one, and a hostile one (parts that unpack beyond fixed limits, document
/// type declarations, more text or lines than a bank could hold, elements
/// nested deeper than kMaxDepth); a FIFO, device or folder in the file's
/// place is refused without waiting on it. Runs on any thread. Throws
/// Cancelled when `progress` returned false.
QList<Line> readLines(const QString& path, const ProgressFn& progress = {});

/// True when the file at `path` is a compound file: how Word 97-2003 (.doc),
/// WPS (.wps) and encrypted Word documents are stored.
/// Only a regular file is opened (a FIFO is not waited on).
bool isCompoundFile(const QString& path);

}  // namespace docx
