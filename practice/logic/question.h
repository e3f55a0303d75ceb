#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <array>

#include "store/question.h"
#include "store/questiontype.h"

namespace practice {

/// A question's type as the practice tells them apart: the kind of its
/// entry in the vocabulary of types (store/questiontype.h); any 题型 text
/// that names no entry is Other (four options, boxes that do not exclude
/// each other, the answer of the last ticked box).
using QuestionType = store::TypeKind;

/// The type of a 题型 text, compared exactly ("单选题", "多选题", "判断题",
/// "填空题", …).
QuestionType questionType(const QString& text);

/// How many options a question of `type` shows: two for true/false, none
/// for a fill-in question, else four.
int optionCount(QuestionType type);

/// A question as it is shown: its row mapped onto the displayed positions.
struct ShownQuestion {
    store::Question row;
    QStringList optorder;  ///< the column letter shown at each position
    QuestionType type = QuestionType::Single;
    std::array<QString, 4> optionText;  ///< texts shown beside A. to D.
    /// The standard answer in displayed letters, order A..D; for a question
    /// answered in blanks its 标准答案 as stored.
    QString stdans;
    /// The answer fields of a question answered in blanks, else 0.
    int blankFields = 0;
    /// The stem as shown: a question answered in blanks numbers them.
    QString stem;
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

/// What a student gave and how it was judged.
struct Judged {
    QString answer;      ///< the displayed letters ticked, or the blanks joined by "|"
    bool right = false;  ///< by the type's judgement (store::QuestionType::judge)
    QList<bool> blanks;  ///< per blank, whether it is right (blanks only)
};

/// Judges the answer to the question of `key`: the ticked boxes A..D, or for
/// a question answered in blanks the texts of its fields in order.
Judged judge(const AnswerKey& key, const std::array<bool, 4>& ticked, const QStringList& blanks = {});

}  // namespace practice
