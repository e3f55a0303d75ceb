#pragma once

// The teacher's view of the mock tests' results: every row of `list`, best
// first, filtered by student and bank, and written to a workbook. No
// widgets.

#include <QList>
#include <QString>
#include <QStringList>

namespace store {
class Results;
}

namespace authoring {

/// The rows of `list` as the results window shows them: the seven texts
/// 姓名, 题库, 完成数量, 成绩, 对题, 错题, 完成时间 of each, best first (the
/// ranking's order), and the choice of student and bank that filters them.
class ResultsTable {
public:
    /// Every result, best first. Throws store::DbError.
    static ResultsTable read(const store::Results& results);
    /// A table of the given rows (tests, the screenshots).
    explicit ResultsTable(QList<QStringList> rows = {});

    /// Every row, best first.
    const QList<QStringList>& rows() const { return m_rows; }
    /// The students and the banks that have results, each once, sorted.
    QStringList students() const;
    QStringList banks() const;

    /// The filter: an empty text takes every student or bank.
    void setFilter(const QString& student, const QString& bank);
    QString student() const { return m_student; }
    QString bank() const { return m_bank; }
    /// The rows the filter lets through, best first.
    QList<QStringList> shown() const;
    /// How many results the student has, of every bank (what clearing the
    /// student deletes).
    int countOf(const QString& student) const;

    /// Writes shown() into the first sheet "成绩" of a new workbook at `path`,
    /// under the seven column names; the numbers as numbers. Throws
    /// workbook::Error.
    void exportTo(const QString& path) const;

private:
    QList<QStringList> m_rows;
    QString m_student;
    QString m_bank;
};

/// The question asked before clearing `student`'s `count` results.
QString clearResultsQuestion(const QString& student, int count);

}  // namespace authoring
