#pragma once

#include "store/question.h"

#include <QString>
#include <QStringList>

#include <array>

namespace practice {

/// The question mapped onto the displayed positions.
struct ShownQuestion {
    QString typeLabel;                 ///< "(" + 题型 + ")"
    bool trueFalse = false;            ///< 题型 is exactly "判断题": two options
    std::array<QString, 4> optionText; ///< texts shown beside A. to D.
    QString stdans;                    ///< standard answer in displayed letters, order A..D
};

/// Maps `row` through `optorder` (column letter shown at each position): the
/// option texts per position, and the standard answer rewritten into the
/// displayed letters (a position counts when 标准答案 contains its column's
/// capital letter anywhere).
ShownQuestion mapQuestion(const store::Question& row, const QStringList& optorder);

/// The answer text of ticked boxes: for "(多选题)" every ticked letter in the
/// order A..D; otherwise the last ticked letter in that order; "" for none.
QString answerText(const QString& typeLabel, const std::array<bool, 4>& ticked);

/// True when the practice page's boxes exclude each other ("(单选题)", "(判断题)").
bool exclusiveBoxes(const QString& typeLabel);

}  // namespace practice
