#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace store {
class Database;
}

namespace practice {

/// One question row as the practice and test pages show it.
struct QuestionRow {
    bool found = false;
    QString id, stem, answer, chapter, type, analysis, picture;
    std::array<QString, 4> columns;  ///< texts of columns A, B, C, D
};

/// Reads the row of `bank` whose 标识 equals `id` (bound as a parameter), the
/// first in the table when several have it. `rowid` is where the ID was
/// found at login (BankIndex::rowids): that row is read directly while it
/// still holds the ID, otherwise the bank is searched.
QuestionRow readQuestion(store::Database& db, const QString& bank, const QString& id,
                         std::optional<qint64> rowid = std::nullopt);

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
ShownQuestion mapQuestion(const QuestionRow& row, const QStringList& optorder);

/// The answer text of ticked boxes: for "(多选题)" every ticked letter in the
/// order A..D; otherwise the last ticked letter in that order; "" for none.
QString answerText(const QString& typeLabel, const std::array<bool, 4>& ticked);

/// True when the practice page's boxes exclude each other ("(单选题)", "(判断题)").
bool exclusiveBoxes(const QString& typeLabel);

}  // namespace practice
