#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "store/rankingorder.h"

namespace store {

class Database;

/// One finished mock test, a row of `list`.
struct ResultRow {
    QString name;  ///< the student as typed at login; stored trimmed
    QString bank;
    int count = 0;
    QString rating;
    int right = 0;
    int wrong = 0;
    QString elapsed;  ///< clock text "hh:mm:ss"; stored trimmed
};

/// The columns of `list` in the order of a result row.
const QStringList& resultColumns();

/// The two views of the ranking.
enum class RankingView { AllStudents, CurrentStudent };

/// The results of the mock tests: the table `list` of one database, which
/// every student and bank share. A Results is a view on the connection and
/// cheap to make for each use. Values go into statements as bound
/// parameters. Every operation throws DbError, explained in Chinese (for
/// instance when `list` is missing or locked by the other program too long).
class Results {
public:
    /// The ranking is limited to the top N only once `list` holds this many
    /// rows (of every student and bank together).
    static constexpr int kLimitFrom = 10;
    /// Top lists up to this long are sorted by the database, longer ones in
    /// memory (the same order either way).
    static constexpr int kSortedByFileUpTo = 1000;

    explicit Results(Database& db) : m_db(db) {}

    /// Inserts one result row: the name and the time trimmed, the numbers as
    /// text (the columns' affinity stores them as integers, which the ranking
    /// orders by). On a server `key` (when given) makes the row be stored
    /// once, however often it is sent (Dialect::resultKeyColumn()).
    void add(const ResultRow& row, const QString& key = QString()) const;

    /// The rows of a view, best first (完成数量 descending, then 错题, then
    /// 完成时间), each as the seven texts 姓名, 题库, 完成数量, 成绩, 对题, 错题,
    /// 完成时间. CurrentStudent takes the rows of `name` (compared trimmed,
    /// the form in which results are stored). Once `list` holds kLimitFrom
    /// rows or more, only the top `limit` are given. Rows equal in all three
    /// keys go older first.
    RankingRows ranking(RankingView view, const QString& name, int limit) const;

    /// Deletes every result of the student (trimmed name), of every bank.
    void clear(const QString& name) const;

    /// The distinct student names in `list`, in the order the database
    /// returns them (the login's name list).
    QStringList names() const;

private:
    Database& m_db;
};

}  // namespace store
