#pragma once

// The messages of the workbook library's errors, in one place: every reader
// and writer names a damaged, truncated or hostile file the same way.
// Internal to the workbook library.

#include <QString>

#include "workbook/workbook.h"
#include "zipxml/error.h"

namespace workbook::detail {

using zipxml::displayName;
using zipxml::fileMissing;

/// "工作簿“<name>”已损坏或不是有效的Excel工作簿", followed by `why` in
/// brackets when given.
Error damaged(const QString& path, const QString& why = QString());

/// A worksheet named `sheet` is not in the workbook at `path`.
Error noSuchSheet(const QString& path, const QString& sheet);

/// The temporary file of a worksheet could not be written.
Error cannotWriteTemporary(const QString& why);

/// An Excel 97-2003 workbook that cannot be read as one.
Error xlsDamaged(const QString& path);

}  // namespace workbook::detail
