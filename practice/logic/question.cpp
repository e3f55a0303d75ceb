#include "practice/logic/question.h"

#include <algorithm>

#include "practice/logic/selection.h"

namespace practice {

namespace {

const QString kLetters = QStringLiteral("ABCD");

}  // namespace

ShownQuestion mapQuestion(const store::Question& row, const QStringList& optorder) {
    ShownQuestion shown;
    shown.row = row;
    shown.optorder = optorder;
    shown.type = questionType(row.type);
    const int positions = std::min<int>(optionCount(shown.type), optorder.size());
    for (int pos = 0; pos < positions; ++pos) {
        const QString& letter = optorder[pos];
        const int column = letter.size() == 1 ? kLetters.indexOf(letter[0]) : -1;
        if (column < 0) continue;
        if (row.answer.contains(letter)) shown.stdans += kLetters[pos];
        shown.optionText[pos] = row.options[size_t(column)];
    }
    return shown;
}

QString answerText(QuestionType type, const std::array<bool, 4>& ticked) {
    QString answer;
    const bool multiple = type == QuestionType::Multiple;
    for (int i = 0; i < 4; ++i) {
        if (!ticked[i]) continue;
        if (multiple)
            answer += kLetters[i];
        else
            answer = kLetters[i];
    }
    return answer;
}

bool exclusiveBoxes(QuestionType type) { return type == QuestionType::Single || type == QuestionType::TrueFalse; }

QuestionType questionType(const QString& text) {
    if (text == QStringLiteral("单选题")) return QuestionType::Single;
    if (text == QStringLiteral("多选题")) return QuestionType::Multiple;
    if (text == QStringLiteral("判断题")) return QuestionType::TrueFalse;
    return QuestionType::Other;
}

int optionCount(QuestionType type) { return type == QuestionType::TrueFalse ? 2 : 4; }

QStringList drawOptionOrder(QuestionType type) {
    const int count = optionCount(type);
    QStringList letters;
    for (int i = 0; i < count; ++i) letters << QString(kLetters[i]);
    return getrandom(count, letters);
}

}  // namespace practice
