#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}
}  // namespace

QString programFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    // applicationDirPath() follows /proc/self/exe, so neither the working
    // directory nor the way the program was started plays a part.
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

QString dataFolder() { return programFolder(); }

void setProgramFolderForTesting(const QString& folder) {
    overrideFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

}  // namespace platform
