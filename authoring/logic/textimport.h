#pragma once

// Questions from the numbered text teachers write, in a Word document
// (.docx) or a text file: reading the file into lines, recognising the
// questions in them, and importing the recognised ones into a bank. No
// widgets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "basics/error.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/question.h"

namespace authoring {

/// A file that cannot be read for the import, with the message for the user
/// (UTF-8 in what()).
class SourceError : public basics::Error {
public:
    using basics::Error::Error;
};

/// Thrown when the reading or recognition was stopped by its progress.
class ReadCancelled : public SourceError {
public:
    ReadCancelled();
};

/// Told now and then how far reading or recognising is: `done` of `total`
/// (bytes or lines; a total of 0: not known). Returning false stops the
/// work (ReadCancelled).
using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

/// The most lines read from a file: twenty times what a bank of 100,000
/// questions is written in, far below what would exhaust memory.
constexpr int kMaxSourceLines = 2'000'000;
/// The most questions recognised in one file.
constexpr int kMaxImportQuestions = 200'000;

/// A picture that came with a line of a document.
struct SourcePicture {
    QByteArray data;
    QString name;  ///< where it came from, for messages ("word/media/image1.png")
};

/// One line of the file, numbered from 1 as the file's lines (a text file)
/// or the document's paragraphs and line breaks (a Word document) go.
struct SourceLine {
    int number = 0;
    QString text;
    QStringList notes;  ///< what the reader could not keep as it was
    QList<SourcePicture> pictures;
};

/// The lines of a file and how it was read.
struct SourceDocument {
    QList<SourceLine> lines;
    QString kind;  ///< "Word文档", "文本文件(UTF-8)", "文本文件(GB18030)", ...
};

/// True when `path` names a Word 97-2003 or WPS document (by its extension
/// .doc or .wps, or by its content), which must be saved as .docx first.
bool isLegacyWordFile(const QString& path);

/// The advice for such a file: save it as .docx in Word or WPS.
QString legacyWordAdvice(const QString& path);

/// The LibreOffice program that can convert a Word 97-2003 or WPS document
/// ("soffice" or "libreoffice" on the PATH), or "" when none is installed.
QString officeConverter();

/// Converts the document `file` to .docx in `folder` with `converter` (run
/// with an argument list, headless, with a profile of its own in `folder`,
/// so that a LibreOffice the user has open is not disturbed) and returns
/// the new file. `keepWaiting` is asked every tenth of a second; false stops
/// the conversion. Throws SourceError when the conversion fails, is
/// stopped, or takes longer than `timeoutMs`.
QString convertToDocx(const QString& converter, const QString& file, const QString& folder,
                      const std::function<bool()>& keepWaiting = {}, int timeoutMs = 180000);

/// Reads the file at `path`: a Word document (.docx, told by its content)
/// through the docx library, anything else as a text file in UTF-8 (with or
/// without a byte order mark), UTF-16 with a byte order mark, or GB18030
/// (which includes GBK and GB2312). Throws SourceError for a missing,
/// unreadable or oversized file, a Word 97-2003 or WPS document
/// (legacyWordAdvice()), a file that is no text (NUL bytes) or in no such
/// encoding, or of more than kMaxSourceLines lines, and docx::Error for a
/// damaged or hostile Word document. Only a regular file is opened: a FIFO
/// or a device is refused at once. Runs on any thread; throws ReadCancelled
/// when `progress` returned false.
SourceDocument readSource(const QString& path, const ProgressFn& progress = {});

/// The text of a text file's bytes and the name of its encoding: UTF-8 when
/// the bytes are valid UTF-8, UTF-16 after its byte order mark, else
/// GB18030. Throws SourceError as readSource() does.
QString decodeText(const QByteArray& bytes, QString* encoding = nullptr);

/// The lines of `text`, numbered from 1; every kind of line end ends a line.
/// Throws SourceError for more than kMaxSourceLines lines.
QList<SourceLine> textLines(const QString& text);

/// A question as recognised in the file.
struct ImportQuestion {
    /// The question as it would be stored, without its ID (the bank's next
    /// free ones are given at the import) and without its picture path.
    store::Question question;
    int line = 0;              ///< the line of its number
    QString number;            ///< its number as written ("3")
    QStringList notes;         ///< imported, but worth a look (formulas, a dropped picture, ...)
    QString problem;           ///< why it cannot be imported; empty when it can
    SourcePicture picture;     ///< the picture to store with it (data empty: none)
    QString pictureExtension;  ///< ".jpg", ".png" or ".bmp" as it will be stored

    bool importable() const { return problem.isEmpty(); }
};

/// A line that belongs to no question or says nothing that could be read.
struct UnreadLine {
    int line = 0;
    QString text;
    QString reason;
};

/// What the recognition found.
struct Recognised {
    QList<ImportQuestion> questions;
    QList<UnreadLine> unread;
    int importable() const;
};

/// Recognises the numbered questions in `lines`:
/// - a question begins with its number: "1." "1、" "1．" "1)" "（1）" "第1题";
/// - its stem may go on over the following lines;
/// - options "A." "A、" "A．" "A)" "A:" "(A)", one or several on a line
///   (separated by blanks or tabs), up to D;
/// - the answer: "答案：B", "【答案】BD", "正确答案:对", "参考答案 A、C", with the
///   analysis on the same line or after it: "解析：…" / "【解析】…", which may
///   go on over the following lines;
/// - "章节：…" gives the question's chapter, and the chapter of the questions
///   after it that name none (before the first question: of all); without
///   one the chapter is "默认";
/// - "题型：…" and section headings ("一、单选题", "二、多项选择题(每题3分)")
///   give the type; otherwise the answer does: one letter 单选题, several
///   多选题, 对/错/√/×/正确/错误 判断题, stored as options A "对" and B "错"
///   with the answer A or B, the way the editor's true/false questions are;
/// - a stem with blanks ("____", "（ ）") and no options whose answer is text
///   (or a letter on a line of underscores) is a 填空题: one answer per
///   blank, separated by "|", "；", blanks or line ends, or "，" and "、",
///   perhaps numbered "(1)…(2)…" / "①…②…", stored with "|" between them.
/// Questions that a bank cannot hold (open questions, more than four
/// options, no answer, an answer naming no option, a fill-in answer that
/// does not split into one per blank) are recognised with a problem and not
/// imported; formulas, sub- and superscripts and
/// the like that the reader noted stay as notes. Pictures go with the
/// question of their line (the first one; more are noted). Throws
/// SourceError for more than kMaxImportQuestions questions, ReadCancelled
/// when `progress` returned false.
Recognised recognise(const QList<SourceLine>& lines, const ProgressFn& progress = {});

/// What an import did.
struct TextImportOutcome {
    int count = 0;    ///< questions stored
    QString firstId;  ///< the ID of the first one ("" when none)
    QString lastId;
    int pictures = 0;  ///< picture files written
};

/// Stores the importable questions of `questions` in the bank `target`
/// names in `catalogue` (store::Catalogue::open()), emptied first or
/// appended to: each takes the bank's next free ID in order, its picture
/// goes into the bank's picture folder below `dataFolder` under that ID
/// (PictureFiles). One transaction: on any error the bank is as before and
/// the picture files written are taken back. Before emptying a bank a
/// backup is taken (backupBeforeEmptying()). Throws SourceError (no such
/// bank, no picture folder for pictures), PictureError or store::DbError.
TextImportOutcome importQuestions(store::Catalogue catalogue, const QString& target, store::WriteMode mode,
                                  const QList<ImportQuestion>& questions, const QString& dataFolder);

/// Copies the database of `bank` into the backups (store::backupDatabase)
/// before a step that empties it. Throws store::DbError when the copy fails,
/// which stops the step.
void backupBeforeEmptying(const store::Bank& bank);

}  // namespace authoring
