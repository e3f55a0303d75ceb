#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace store {
class Database;
}

namespace practice {

/// The two views of the ranking page.
enum class RankingView { AllStudents, CurrentStudent };

/// The ranking is limited to the top N only once `list` holds this many rows
/// (of every student and bank together).
inline constexpr int kRankingLimitFrom = 10;

/// The statement of a view. The unlimited form orders by 完成数量 desc,
/// 错题, 完成时间; the limited form adds rowid (older first) and a bound
/// limit. The current-student form binds the name as parameter 1; the
/// limit is the last parameter.
QString rankingSql(RankingView view, bool limited);

/// The rows of a view, best first, each as the seven texts 姓名, 题库,
/// 完成数量, 成绩, 对题, 错题, 完成时间. `name` is compared trimmed, the form
/// in which results are stored. The limited form (top `limit`) applies when
/// `list` holds kRankingLimitFrom rows or more. Throws store::DbError.
QList<QStringList> rankingRows(store::Database& db, RankingView view, const QString& name, int limit);

/// Deletes every result of the student (trimmed name), of every bank.
/// Throws store::DbError.
void clearResults(store::Database& db, const QString& name);

/// How a column of the ranking grid compares when sorted by its header.
enum class SortStyle { Numeric, Text };
SortStyle rankingColumnStyle(int column);

/// Whether cell `left` comes before cell `right` when a column of `style`
/// is sorted in `order` (a sort in descending order asks with the cells
/// swapped): numbers by their value (a text that is no number counts as 0),
/// texts as texts; blank cells come after every other cell in either order.
bool rankingLessThan(const QString& left, const QString& right, SortStyle style, Qt::SortOrder order);

}  // namespace practice
