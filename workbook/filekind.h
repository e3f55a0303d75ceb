#pragma once

// Which kind of workbook a file holds, told by its first bytes rather than
// its name. Internal to the workbook library.

#include <QString>

namespace workbook::detail {

enum class FileKind { Xlsx, Xls };

/// The kind of workbook at `path`. Throws Error for a missing file, an
/// unreadable one or one that is neither.
FileKind fileKind(const QString& path);

}  // namespace workbook::detail
