#pragma once

// Printable papers: questions of a bank laid out as a Chinese exam paper
// (title, name and class line, sections by type with their points,
// numbered questions with options and pictures), an answer sheet and an
// answer key with the analyses, written as one PDF file. No widgets: the
// editor's "打印试卷" and the practice program's printing of wrong questions
// use it alike.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "basics/error.h"
#include "store/question.h"

namespace paper {

/// A paper that cannot be written, with the message for the user (UTF-8 in
/// what()).
class Error : public basics::Error {
public:
    using basics::Error::Error;
};

/// Thrown by writePaper() when its progress asked it to stop; no file is
/// left behind.
class Cancelled : public Error {
public:
    Cancelled();
};

/// Told now and then how far a paper is: `done` of `total` steps. Returning
/// false stops the writing (writePaper() throws Cancelled).
using ProgressFn = std::function<bool(qint64 done, qint64 total)>;

/// The most characters of one field (a stem, an option, an answer, an
/// analysis) put on a paper; the rest is left out with kCutNote after it.
/// Ten pages or so of text: more is no question a class could answer, and
/// would only make the paper slow to write and to read.
constexpr qsizetype kMaxPrintedField = 20000;
/// What a field that was cut ends with on the paper.
inline const QString kCutNote = QStringLiteral("（以下内容过长，已截去）");

enum class PageLayout {
    A4,            ///< A4 upright, one column
    A3TwoColumns,  ///< A3 landscape, two columns
};

struct Options {
    /// The paper's title, e.g. "八年级物理期中测试卷".
    QString title;
    PageLayout layout = PageLayout::A4;
    /// Points of one question, by 题型; types not listed get defaultPoints.
    QHash<QString, int> points;
    int defaultPoints = 2;
    /// The pages after the questions, each part starting on a page of its own.
    bool answerSheet = true;
    bool answerKey = true;
    /// The folder stored picture paths are taken below (store::resolvePicturePath).
    QString pictureFolder;
};

/// One section of the paper: the questions of one type.
struct Section {
    QString type;          ///< "单选题"; "其他" for questions without a type
    QList<int> questions;  ///< indexes into the paper's questions, in their order
    int pointsEach = 0;
};

/// The sections of a paper of `questions`: the known types in their order
/// (store::questionTypes(): 单选题, 多选题, 判断题, 填空题), then any other
/// type in the order it first appears; each keeps its questions' order.
QList<Section> sections(const QList<store::Question>& questions, const Options& options);

/// "一", "二", … "十", "十一", …, "二十", "二十一", … (1 to 99).
QString chineseNumeral(int n);

/// A section's heading: "一、单选题(每题2分,共40分)".
QString sectionHeading(int index, const Section& section);

/// What was written.
struct Outcome {
    int pages = 0;          ///< pages of the whole file
    int questionPages = 0;  ///< of them, the questions
    int sheetPages = 0;     ///< the answer sheet
    int keyPages = 0;       ///< the answer key
    int totalPoints = 0;
    /// Stored picture paths that named no readable picture; the paper shows
    /// a note in their place.
    QStringList missingPictures;
    /// Fields cut to kMaxPrintedField characters.
    int cutFields = 0;
};

/// Writes the paper of `questions` (in their order, grouped by sections())
/// as a PDF to `path`. The paper is written into a hidden file beside it,
/// checked to be whole, synced to disk and only then renamed to `path`: on
/// any failure (a full disk, a folder that cannot be written) or a cancel
/// nothing is left and a file that was at `path` stays as it was. Texts use
/// the Noto CJK fonts, embedded in the file. A question's text of any
/// length flows on over columns and pages (up to kMaxPrintedField
/// characters a field); pictures are scaled to the column, and only
/// regular files are read as pictures. Time grows in step with the paper's
/// size. Runs on any thread (it uses no widgets). Throws Error (in Chinese)
/// when there are no questions or the file cannot be written, Cancelled
/// when `progress` returned false.
Outcome writePaper(const QList<store::Question>& questions, const Options& options, const QString& path,
                   const ProgressFn& progress = {});

}  // namespace paper
