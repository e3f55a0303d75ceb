/*
 * Tells a zip archive from a compound file by its leading bytes, after turning away paths that are
 * missing, are folders or cannot be opened.
 */
#include "workbook/filekind.h"

#include <QFile>
#include <QFileInfo>

#include "workbook/compoundfile.h"
#include "workbook/errors.h"

namespace workbook::detail {

FileKind fileKind(const QString& path) {
    QFileInfo info(path);
    if (!info.exists()) throw fileMissing(path);
    if (info.isDir()) throw Error(QStringLiteral("“%1”是文件夹,不是Excel工作簿").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Error(QStringLiteral("无法打开文件“%1”:%2").arg(path, file.errorString()));
    // A file shorter than the signature yields a shorter head, which can still start with PK but
    // never equals the whole signature.
    const QByteArray head = file.read(qint64(cfb::kSignature.size()));
    if (head.startsWith("PK")) return FileKind::Xlsx;  // a zip archive
    const QByteArray signature(reinterpret_cast<const char*>(cfb::kSignature.data()),
                               qsizetype(cfb::kSignature.size()));
    if (head == signature) return FileKind::Xls;  // a compound file
    throw Error(QStringLiteral("“%1”不是Excel工作簿(.xlsx或.xls)").arg(displayName(path)));
}

}  // namespace workbook::detail
