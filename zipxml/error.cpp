#include "zipxml/error.h"

#include <QFileInfo>

namespace zipxml {

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

QString displayName(const QString& path) {
    QString name = QFileInfo(path).fileName();
    return name.isEmpty() ? path : name;
}

Error fileMissing(const QString& path) { return Error(QStringLiteral("文件“%1”不存在").arg(path)); }

Error damaged(const Wording& words, const QString& path, const QString& why) {
    QString message =
        QStringLiteral("%1“%2”已损坏或不是%3").arg(text(words.document), displayName(path), text(words.valid));
    return Error(why.isEmpty() ? message : message + QStringLiteral("(") + why + QStringLiteral(")"));
}

Error malformed(const Wording& words, const char* what) {
    return Error(QStringLiteral("%1内容格式错误(%2)").arg(text(words.document), text(what)));
}

Error endsEarly(const Wording& words, Unfinished what) {
    return what == Unfinished::Markup ? malformed(words, "文件提前结束") : Error(text(words.contentEndsEarly));
}

Error doctypeRefused(const Wording& words) {
    return Error(QStringLiteral("%1含有文档类型声明(DTD),为安全起见拒绝读取").arg(text(words.document)));
}

Error cannotWrite(const Wording& words, const QString& path, const QString& why) {
    return Error(QStringLiteral("无法写入%1“%2”:%3").arg(text(words.document), displayName(path), why));
}

}  // namespace zipxml
