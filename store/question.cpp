/*
 * Ties each Column to its name and to the field of a Question that holds its text.
 */
#include "store/question.h"

namespace store {

const QStringList& columnNames() {
    // Must follow the order of enum Column: columnName() uses the enum's value as the index.
    static const QStringList names = {
        QStringLiteral("标识"), QStringLiteral("题目"),     QStringLiteral("标准答案"), QStringLiteral("A"),
        QStringLiteral("B"),    QStringLiteral("C"),        QStringLiteral("D"),        QStringLiteral("章节"),
        QStringLiteral("题型"), QStringLiteral("题目分析"), QStringLiteral("图片"),
    };
    return names;
}

namespace {

// The member that holds `column`: one table for both directions.
template <typename Q>
auto& member(Q& q, Column column) {
    // Q is deduced as const Question for value() and as Question for setValue(), so one switch
    // gives both a read-only and a writable reference.
    switch (column) {
        case Column::Id:
            return q.id;
        case Column::Stem:
            return q.stem;
        case Column::Answer:
            return q.answer;
        case Column::A:
        case Column::B:
        case Column::C:
        case Column::D:
            // A is 3 in the enum, so C gives 5 - 3 = 2, the third option.
            return q.options[size_t(int(column) - int(Column::A))];
        case Column::Chapter:
            return q.chapter;
        case Column::Type:
            return q.type;
        case Column::Analysis:
            return q.analysis;
        case Column::Picture:
            break;
    }
    return q.picture;
}

}  // namespace

const QString& Question::value(Column column) const { return member(*this, column); }

void Question::setValue(Column column, const QString& text) { member(*this, column) = text; }

}  // namespace store
