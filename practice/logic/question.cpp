/*
 * Translates between stored column letters and displayed positions, and judges in displayed
 * letters. drawOptionOrder() decides which column stands at each position, mapQuestion() rewrites
 * texts and standard answer through that order, and judge() compares the student's input with the
 * rewritten answer. What differs between types is looked up in the store's type entries.
 */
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
    shown.stem = row.stem;
    // Blanks have no positions to map, so the stored answer goes on unchanged to the blank judging
    // in judge().
    if (store::typeEntry(shown.type).input == store::AnswerInput::Blanks) {
        shown.stdans = row.answer;
        shown.blankFields = store::blankFields(row);
        shown.stem = store::numberedBlanks(row.stem);
        return shown;
    }
    // The smaller count bounds the loop, so an order shorter than the option count is not read
    // past its end.
    const int positions = std::min<int>(optionCount(shown.type), optorder.size());
    for (int pos = 0; pos < positions; ++pos) {
        const QString& letter = optorder[pos];
        const int column = letter.size() == 1 ? kLetters.indexOf(letter[0]) : -1;
        if (column < 0) continue;
        // With the order C, A, B, D and the stored answer "AC", position 0 shows C and adds A,
        // position 1 shows A and adds B, giving "AB". Walking the positions upwards yields the
        // same letter order as answerText().
        if (row.answer.contains(letter)) shown.stdans += kLetters[pos];
        shown.optionText[pos] = row.options[size_t(column)];
    }
    return shown;
}

QString answerText(QuestionType type, const std::array<bool, 4>& ticked) {
    QString answer;
    const bool multiple = store::typeEntry(type).everyTicked;
    for (int i = 0; i < 4; ++i) {
        if (!ticked[i]) continue;
        // With B and D ticked, a multiple-choice question gives "BD", any other type "D".
        if (multiple)
            answer += kLetters[i];
        else
            answer = kLetters[i];
    }
    return answer;
}

bool exclusiveBoxes(QuestionType type) { return store::typeEntry(type).exclusiveBoxes; }

QuestionType questionType(const QString& text) { return store::typeOf(text).kind; }

int optionCount(QuestionType type) { return store::typeEntry(type).options; }

Judged judge(const AnswerKey& key, const std::array<bool, 4>& ticked, const QStringList& blanks) {
    const store::QuestionType& type = store::typeEntry(key.type);
    Judged judged;
    if (type.input == store::AnswerInput::Blanks) {
        judged.answer = blanks.join(QLatin1Char('|'));
        judged.blanks = store::judgeBlanks(blanks, key.stdans).blanks;
        judged.right = type.judge(blanks, key.stdans);
    } else {
        judged.answer = answerText(key.type, ticked);
        judged.right = type.judge({judged.answer}, key.stdans);
    }
    return judged;
}

QStringList drawOptionOrder(QuestionType type) {
    const int count = optionCount(type);
    QStringList letters;
    for (int i = 0; i < count; ++i) letters << QString(kLetters[i]);
    return getrandom(count, letters);
}

}  // namespace practice
