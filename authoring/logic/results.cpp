/*
 * Copies the full student ranking into memory, filters it by student and bank, and writes the
 * filtered rows to a workbook. The row lists and counts are worked out afresh from m_rows on each
 * call, so nothing needs refreshing after setFilter(). The filter reaches only shown(), and
 * through it exportTo(); students(), banks() and countOf() look at every row.
 */
#include "authoring/logic/results.h"

#include <QCollator>
#include <QSet>
#include <algorithm>

#include "store/results.h"
#include "workbook/workbook.h"

namespace authoring {

namespace {

enum Cell { Name = 0, Bank = 1 };

// The columns written as numbers: 完成数量, 对题, 错题.
bool numberColumn(int column) { return column == 2 || column == 4 || column == 5; }

// The set tells whether a value is new and the list collects it; the final order comes from the
// sort alone. Every row must be long enough to have `column`.
QStringList distinct(const QList<QStringList>& rows, int column) {
    QSet<QString> seen;
    QStringList values;
    for (const QStringList& row : rows) {
        if (!seen.contains(row[column])) {
            seen.insert(row[column]);
            values << row[column];
        }
    }
    // Compares by Chinese locale rules; plain QString comparison would order the names by code
    // unit.
    QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
    std::sort(values.begin(), values.end(),
              [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return values;
}

}  // namespace

ResultsTable::ResultsTable(QList<QStringList> rows) : m_rows(std::move(rows)) {}

ResultsTable ResultsTable::read(const store::Results& results) {
    // A limit beyond any table: every row, in the ranking's order.
    const store::RankingRows ranking = results.ranking(store::RankingView::AllStudents, QString(), 1 << 30);
    QList<QStringList> rows;
    rows.reserve(ranking.size());
    for (const QStringList& row : ranking) rows << row;
    return ResultsTable(std::move(rows));
}

QStringList ResultsTable::students() const { return distinct(m_rows, Name); }
QStringList ResultsTable::banks() const { return distinct(m_rows, Bank); }

void ResultsTable::setFilter(const QString& student, const QString& bank) {
    m_student = student;
    m_bank = bank;
}

QList<QStringList> ResultsTable::shown() const {
    QList<QStringList> out;
    for (const QStringList& row : m_rows) {
        if ((m_student.isEmpty() || row[Name] == m_student) && (m_bank.isEmpty() || row[Bank] == m_bank)) out << row;
    }
    return out;
}

int ResultsTable::countOf(const QString& student) const {
    // Ignores the filter and matches exactly: an empty name counts only rows whose name is empty,
    // whereas in the filter it takes every student.
    return int(std::count_if(m_rows.begin(), m_rows.end(),
                             [&student](const QStringList& row) { return row[Name] == student; }));
}

void ResultsTable::exportTo(const QString& path) const {
    workbook::NewWorkbook book;
    book.addSheet(QStringLiteral("成绩"));
    const QStringList& header = store::resultColumns();
    for (int c = 0; c < header.size(); ++c) book.setText(0, c, header[c]);
    const QList<QStringList> rows = shown();
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            bool whole = false;
            // `whole` stays false for text that is not an integer, so such a cell is written as
            // text even in a number column. "12" becomes a number in column 2 but stays text in
            // column 3. Row r lands on sheet row r + 1, below the header.
            const qint64 number = rows[r][c].toLongLong(&whole);
            if (numberColumn(c) && whole)
                book.setNumber(r + 1, c, number);
            else
                book.setText(r + 1, c, rows[r][c]);
        }
    }
    book.save(path);
}

QString clearResultsQuestion(const QString& student, int count) {
    return QStringLiteral("确定要清空学员“%1”的全部 %2 条成绩吗?清空后无法恢复。").arg(student).arg(count);
}

}  // namespace authoring
