#include "authoring/logic/questions.h"

#include <QLocale>

namespace authoring {

QString longTextPreview(const QString& text) {
    qsizetype shown = 2000;
    // Never half a surrogate pair.
    if (text.size() > shown && text.at(shown - 1).isHighSurrogate()) --shown;
    // Counted the Chinese way whatever the system's locale.
    const QString count = QLocale(QLocale::Chinese, QLocale::China).toString(text.size());
    return text.left(shown) +
           QStringLiteral("……(此项共 %1 字,过长,这里只显示开头,不能在此修改;保存时原文保持不变)").arg(count);
}

}  // namespace authoring
