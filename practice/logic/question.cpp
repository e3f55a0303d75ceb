#include "practice/logic/question.h"

#include <algorithm>

namespace practice {

namespace {

const QString kLetters = QStringLiteral("ABCD");

}  // namespace

ShownQuestion mapQuestion(const store::Question& row, const QStringList& optorder) {
    ShownQuestion shown;
    shown.typeLabel = QLatin1Char('(') + row.type + QLatin1Char(')');
    shown.trueFalse = row.type == QStringLiteral("判断题");
    const int positions = std::min<int>(shown.trueFalse ? 2 : 4, optorder.size());
    for (int pos = 0; pos < positions; ++pos) {
        const QString& letter = optorder[pos];
        const int column = letter.size() == 1 ? kLetters.indexOf(letter[0]) : -1;
        if (column < 0) continue;
        if (row.answer.contains(letter)) shown.stdans += kLetters[pos];
        shown.optionText[pos] = row.options[size_t(column)];
    }
    return shown;
}

QString answerText(const QString& typeLabel, const std::array<bool, 4>& ticked) {
    QString answer;
    const bool multiple = typeLabel == QStringLiteral("(多选题)");
    for (int i = 0; i < 4; ++i) {
        if (!ticked[i]) continue;
        if (multiple)
            answer += kLetters[i];
        else
            answer = kLetters[i];
    }
    return answer;
}

bool exclusiveBoxes(const QString& typeLabel) {
    return typeLabel == QStringLiteral("(单选题)") || typeLabel == QStringLiteral("(判断题)");
}

}  // namespace practice
