#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace practice {

// The rows of the ranking come from store::Results::ranking(); here is how
// the grid sorts them by a column header.

/// How a column of the ranking grid compares when sorted by its header.
enum class SortStyle { Numeric, Text };
SortStyle rankingColumnStyle(int column);

/// The order of `rows` sorted by `column` (stable): indexes into `rows`.
/// Blank cells come last in either direction; numeric columns compare
/// texts by their value (a text that is no number counts as 0).
QList<int> sortedOrder(const QList<QStringList>& rows, int column, SortStyle style, bool ascending);

}  // namespace practice
