#pragma once

#include <QString>
#include <array>

#include "practice/logic/question.h"

namespace practicetest {

/// A question row of `type` with the standard answer `answer`, whose option
/// columns A to D hold "甲", "乙", "丙", "丁".
inline store::Question question(const QString& type, const QString& answer) {
    store::Question row;
    row.type = type;
    row.answer = answer;
    row.options = {QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙"), QStringLiteral("丁")};
    return row;
}

/// The answer boxes A. to D. as ticked: those whose letters `letters` holds.
inline std::array<bool, 4> ticks(const QString& letters) {
    return {letters.contains('A'), letters.contains('B'), letters.contains('C'), letters.contains('D')};
}

}  // namespace practicetest
