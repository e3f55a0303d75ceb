#include "practice/datam.h"

#include "platform/dialogs.h"
#include "platform/programfolder.h"

#include <QDir>

Tdm::Tdm() : store::DataModule(platform::programFolder()) {}

void Tdm::reportOpenError(QWidget* parent) const {
    if (isOpen()) return;
    QString text = openError();
    const QString file = QDir::toNativeSeparators(path());
    if (!text.contains(file)) text = QStringLiteral("无法打开数据库 ") + file + QStringLiteral(":\n") + text;
    platform::messageBox(parent, text, platform::Icon::Error);
}
