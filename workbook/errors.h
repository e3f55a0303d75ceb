#pragma once

// The messages of the workbook library's errors, in one place: every reader
// and writer names a damaged, truncated or hostile file the same way.
// Internal to the workbook library.

#include <QString>

#include "workbook/workbook.h"

namespace workbook::detail {

/// The short name of the file for messages.
QString displayName(const QString& path);

/// "文件“<path>”不存在".
Error fileMissing(const QString& path);

/// "工作簿“<name>”已损坏或不是有效的Excel工作簿", followed by `why` in
/// brackets when given.
Error damaged(const QString& path, const QString& why = QString());

/// "工作簿内容格式错误(<what>)": XML that breaks the rules.
Error malformed(const char* what);

/// What was being read when the input ended.
enum class Unfinished {
    Markup,     // a tag or a run of text (the XML itself)
    Worksheet,  // a row or a cell of a worksheet
};
/// The error for input that ends before what is being read is complete:
/// "工作簿内容格式错误(文件提前结束)" inside markup, "工作表已损坏(文件提前结束)"
/// inside a worksheet's rows.
Error endsEarly(Unfinished what);

/// XML with a document type declaration, refused so that no entity can expand.
Error doctypeRefused();

/// A worksheet named `sheet` is not in the workbook at `path`.
Error noSuchSheet(const QString& path, const QString& sheet);

/// The archive at `path` could not be written; `why` is libzip's reason.
Error cannotWrite(const QString& path, const QString& why);

/// The temporary file of a worksheet could not be written.
Error cannotWriteTemporary(const QString& why);

/// An Excel 97-2003 workbook that cannot be read as one.
Error xlsDamaged(const QString& path);

}  // namespace workbook::detail
