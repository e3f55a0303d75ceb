#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace practice {

// The rows of the ranking come from store::Results::ranking(); here is how
// the grid sorts them by a column header.

/// How a column of the ranking grid compares when sorted by its header.
enum class SortStyle { Numeric, Text };
SortStyle rankingColumnStyle(int column);

/// Whether cell `left` comes before cell `right` when a column of `style`
/// is sorted in `order` (a sort in descending order asks with the cells
/// swapped): numbers by their value (a text that is no number counts as 0),
/// texts as texts; blank cells come after every other cell in either order.
bool rankingLessThan(const QString& left, const QString& right, SortStyle style, Qt::SortOrder order);

}  // namespace practice
