#pragma once

// The cell formats of an xlsx workbook, as far as reading needs them: which
// ones show a number as a date or a time. Internal to the workbook library.

#include <string>
#include <vector>

#include "workbook/cells.h"
#include "workbook/zipparts.h"

namespace workbook::detail {

/// What each cell format (by index, as a cell's `s` attribute names it)
/// shows a number as, read from the styles part `part` of `zip`. Empty when
/// the part is absent or unreadable as XML: numbers then read as plain
/// numbers. Throws Error for a part that unpacks too large.
std::vector<NumberKind> readNumberKinds(const Zip& zip, const std::string& part);

}  // namespace workbook::detail
