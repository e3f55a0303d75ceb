#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "store/question.h"

namespace practice {

/// The question types that change how a question is answered; any other
/// 题型 text is Other (four options, boxes that do not exclude each other,
/// the answer of the last ticked box).
enum class QuestionType { Single, Multiple, TrueFalse, Other };

/// The type of a 题型 text, compared exactly: "单选题", "多选题", "判断题".
QuestionType questionType(const QString& text);

/// How many options a question of `type` shows: two for true/false, else four.
int optionCount(QuestionType type);

/// A question as it is shown: its row mapped onto the displayed positions.
struct ShownQuestion {
    store::Question row;
    QStringList optorder;  ///< the column letter shown at each position
    QuestionType type = QuestionType::Single;
    std::array<QString, 4> optionText;  ///< texts shown beside A. to D.
    QString stdans;                     ///< standard answer in displayed letters, order A..D
};

/// What judging the question on screen needs, kept while its texts are
/// only on the page: its type, the column shown at each position and the
/// standard answer in displayed letters.
struct AnswerKey {
    QuestionType type = QuestionType::Single;
    QStringList optorder;
    QString stdans;

    AnswerKey() = default;
    explicit AnswerKey(const ShownQuestion& shown) : type(shown.type), optorder(shown.optorder), stdans(shown.stdans) {}
};

/// A new random order of the option columns for a question of `type`: the
/// column letter shown at each position ("A", "B" for true/false).
QStringList drawOptionOrder(QuestionType type);

/// Maps `row` through `optorder` (column letter shown at each position): the
/// option texts per position, and the standard answer rewritten into the
/// displayed letters (a position counts when 标准答案 contains its column's
/// capital letter anywhere).
ShownQuestion mapQuestion(const store::Question& row, const QStringList& optorder);

/// The answer text of ticked boxes: for a multiple-choice question every
/// ticked letter in the order A..D; otherwise the last ticked letter in that
/// order; "" for none.
QString answerText(QuestionType type, const std::array<bool, 4>& ticked);

/// True when the practice page's boxes exclude each other (single choice,
/// true/false).
bool exclusiveBoxes(QuestionType type);

}  // namespace practice
