#include "workbook/errors.h"

#include <QFileInfo>

namespace workbook {

Error::Error(const QString& message) : std::runtime_error(message.toStdString()), m_message(message) {}

}  // namespace workbook

namespace workbook::detail {

QString displayName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

Error fileMissing(const QString& path) { return Error(QStringLiteral("文件“%1”不存在").arg(path)); }

Error damaged(const QString& path, const QString& why) {
    QString text = QStringLiteral("工作簿“%1”已损坏或不是有效的Excel工作簿").arg(displayName(path));
    return Error(why.isEmpty() ? text : text + QStringLiteral("(") + why + QStringLiteral(")"));
}

Error malformed(const char* what) {
    return Error(QStringLiteral("工作簿内容格式错误(%1)").arg(QString::fromUtf8(what)));
}

Error endsEarly(Unfinished what) {
    return what == Unfinished::Markup ? malformed("文件提前结束") : Error(QStringLiteral("工作表已损坏(文件提前结束)"));
}

Error doctypeRefused() { return Error(QStringLiteral("工作簿含有文档类型声明(DTD),为安全起见拒绝读取")); }

Error noSuchSheet(const QString& path, const QString& sheet) {
    return Error(QStringLiteral("工作簿“%1”中没有名为“%2”的工作表").arg(displayName(path), sheet));
}

Error cannotWrite(const QString& path, const QString& why) {
    return Error(QStringLiteral("无法写入工作簿“%1”:%2").arg(displayName(path), why));
}

Error cannotWriteTemporary(const QString& why) { return Error(QStringLiteral("无法写入临时文件:%1").arg(why)); }

Error xlsDamaged(const QString& path) {
    return Error(QStringLiteral("无法读取Excel 97-2003工作簿“%1”(文件已损坏)").arg(displayName(path)));
}

}  // namespace workbook::detail
