#pragma once

// The question types a bank knows, in one place: each type's stored name
// (题型), how its 标准答案 is stored and judged, which input answers it,
// how it is shown, recognised in an imported text, printed on a paper and
// its answer sheet. Everything that behaves by type asks this vocabulary;
// adding a type is one entry in questiontype.cpp plus the widgets of its
// input, where it needs a new kind of input.
//
// A 题型 text that names no entry is the Other entry, which behaves as such
// texts always did: four options, answer boxes that do not exclude each
// other, the answer of the last ticked box, its own section on a paper.

#include <QList>
#include <QString>
#include <QStringList>

#include "store/question.h"

namespace store {

/// Which type an entry is: for the few places that have to tell them apart
/// by more than the entry's data (the recogniser's rules, say).
enum class TypeKind { Single, Multiple, TrueFalse, FillIn, Other };

/// Which kind of input answers a question.
enum class AnswerInput {
    Options,    ///< ticking the boxes of the options A-D
    TrueFalse,  ///< ticking one of two boxes, options A and B (stored "对" and "错" by the editor and the import)
    Blanks,     ///< one text field per blank of the stem
};

/// One question type.
struct QuestionType {
    TypeKind kind = TypeKind::Other;
    /// A name in ASCII for the controls made per type ("FillIn" gives
    /// `spnPointsFillIn` on the paper window).
    QString key;
    /// The stored 题型 text, matched exactly; empty for Other.
    QString name;
    /// How 标准答案 is stored, for an author (a tooltip, a message).
    QString answerForm;
    AnswerInput input = AnswerInput::Options;
    /// Option columns shown in practice and counted in its answer (A.. in
    /// order); 0 for none.
    int options = 4;
    /// Whether ticking one answer box on the practice page unticks the others.
    bool exclusiveBoxes = false;
    /// Whether the answer is every ticked letter (A..D order) rather than the
    /// last ticked one.
    bool everyTicked = false;
    /// Whether a paper prints the options under the stem.
    bool printsOptions = true;
    /// Points of one question on a new paper.
    int defaultPoints = 2;
    /// What a question's row on the answer sheet shows: boxes to fill in
    /// ("［A］［B］［C］［D］"); empty: a numbered line per blank.
    QString sheetChoices;
    /// Words that name the type in an imported text's headings and "题型："
    /// lines, each matched at the start ("单项选择", "单选").
    QStringList importWords;
    /// The answer as the paper's key prints it.
    QString (*keyText)(const Question& q) = nullptr;
    /// Whether `given` answers a question whose standard answer is
    /// `standard`. A choice's `given` is one text, the displayed letters,
    /// and `standard` the standard answer in displayed letters; a fill-in's
    /// `given` holds one text per blank and `standard` is 标准答案.
    bool (*judge)(const QStringList& given, const QString& standard) = nullptr;

    bool isOther() const { return kind == TypeKind::Other; }
};

/// The known types in the order an author meets them (the editor's list, a
/// paper's sections): 单选题, 多选题, 判断题, 填空题.
const QList<QuestionType>& questionTypes();

/// Their stored names, in that order.
QStringList questionTypeNames();

/// The type of a 题型 text, compared exactly (no trimming, as the practice
/// has always compared it); the Other entry for any other text.
const QuestionType& typeOf(const QString& typeText);

/// The entry of `kind`.
const QuestionType& typeEntry(TypeKind kind);

// ---- Fill-in questions -------------------------------------------------------
//
// A 填空题 keeps the eleven columns: 题型 "填空题"; the stem marks each blank
// (blankPattern()); 标准答案 holds the answer of each blank in the stem's
// order, separated by "|", and a blank that accepts several answers lists
// them separated by "/" ("H2O/水|氧气"); A-D are empty.

/// One blank of a stem: where it is and how long its mark is.
struct Blank {
    qsizetype start = 0;
    qsizetype length = 0;
    bool operator==(const Blank&) const = default;
};

/// What marks a blank in a stem: a run of two or more underscores (half
/// width "__" or full width "＿＿"), or a pair of brackets, half or full
/// width, holding nothing but blanks ("（ ）", "( )", "（）", "(　　)").
const QString& blankPattern();

/// The blanks of `stem`, in order.
QList<Blank> findBlanks(const QString& stem);

/// The accepted answers of each blank of 标准答案 `answer`: split at "|",
/// each part at "/"; alternatives are trimmed and empty ones dropped. The
/// empty text has no blanks.
QList<QStringList> blankAnswers(const QString& answer);

/// 标准答案 of the blanks' accepted answers: the inverse of blankAnswers().
QString joinBlankAnswers(const QList<QStringList>& blanks);

/// The form in which a blank's answer is compared: without the blanks
/// (white space of any kind) around it, full-width letters, digits and
/// signs as their half-width forms, letters in lower case. Nothing else is
/// changed: the blanks inside, punctuation and every other character count.
QString foldBlankAnswer(const QString& text);

/// The judgement of the blanks of a fill-in question.
struct BlankJudgement {
    /// All or nothing: every blank right, and as many given as 标准答案 has.
    bool right = false;
    /// Per blank given: whether it matches one of that blank's answers.
    QList<bool> blanks;
};

/// Judges `given` (one text per blank, in order) against 标准答案 `answer`:
/// a blank is right when foldBlankAnswer() makes it equal to one of its
/// accepted answers. A question whose 标准答案 has no blanks, or a different
/// number of them than given, is wrong (the blanks that match still show so).
BlankJudgement judgeBlanks(const QStringList& given, const QString& answer);

/// How many answer fields a fill-in question gets: one per blank of its
/// stem; a stem without blanks gets one per blank of its answer, at least one.
int blankFields(const Question& q);

/// The stem as the practice shows a fill-in question: each blank numbered
/// as its field is, "(1)______".
QString numberedBlanks(const QString& stem);

/// Why the fill-in question `q` cannot be answered as stored, for an
/// author: no blank in the stem, no answer, or as many answers as blanks not
/// matching. Empty when it is sound.
QString fillInProblem(const Question& q);

}  // namespace store
