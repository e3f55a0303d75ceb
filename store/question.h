#pragma once

#include <QString>
#include <QStringList>
#include <array>

namespace store {

/// The eleven columns of a bank, in the order of its table (and of the
/// export's header row).
enum class Column { Id, Stem, Answer, A, B, C, D, Chapter, Type, Analysis, Picture };

inline constexpr int kColumnCount = 11;

/// Every column, in table order: for loops over a question's values.
inline constexpr std::array<Column, kColumnCount> kColumns{
    Column::Id, Column::Stem,    Column::Answer, Column::A,        Column::B,       Column::C,
    Column::D,  Column::Chapter, Column::Type,   Column::Analysis, Column::Picture,
};

/// The names of the eleven columns in table order: "标识", "题目", "标准答案",
/// "A", "B", "C", "D", "章节", "题型", "题目分析", "图片".
const QStringList& columnNames();

/// The name of one column.
inline const QString& columnName(Column column) { return columnNames()[int(column)]; }

/// One question: the eleven texts of a bank row. NULL reads as the empty text.
struct Question {
    QString id;                      ///< 标识, as the bank's text form of it
    QString stem;                    ///< 题目
    QString answer;                  ///< 标准答案: the capital letters of the right options
    std::array<QString, 4> options;  ///< A, B, C, D
    QString chapter;                 ///< 章节
    QString type;                    ///< 题型
    QString analysis;                ///< 题目分析
    QString picture;                 ///< 图片: the stored picture path, empty for none

    /// The text of `column`.
    const QString& value(Column column) const;
    void setValue(Column column, const QString& text);

    bool operator==(const Question&) const = default;
};

}  // namespace store
