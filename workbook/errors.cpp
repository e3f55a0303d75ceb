/*
 * Builds the Error values that the rest of the library throws; the three messages composed here
 * and naming a file pass its path through displayName(), while damaged() leaves the wording to
 * zipxml.
 */
#include "workbook/errors.h"

#include "workbook/zipparts.h"

namespace workbook::detail {

Error damaged(const QString& path, const QString& why) { return zipxml::damaged(kWorkbookWords, path, why); }

Error noSuchSheet(const QString& path, const QString& sheet) {
    return Error(QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(displayName(path), sheet));
}

Error cannotWriteTemporary(const QString& why) { return Error(QStringLiteral("无法写入临时文件:%1").arg(why)); }

Error xlsDamaged(const QString& path) {
    return Error(QStringLiteral("无法读取Excel 97-2003工作簿“%1”(文件已损坏)").arg(displayName(path)));
}

}  // namespace workbook::detail
