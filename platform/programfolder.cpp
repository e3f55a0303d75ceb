#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/ini.h"

namespace platform {

namespace {
QString& overrideFolder() {
    static QString folder;
    return folder;
}
QString& overrideSystemSettings() {
    static QString path;
    return path;
}

QString sharedDataFolder() {
    const QString path = systemSettingsPath();
    if (!QFileInfo(path).isFile()) return {};
    const QString folder =
        IniFile(path).readString(QStringLiteral("data"), QStringLiteral("folder"), QString()).trimmed();
    if (folder.isEmpty() || QDir::isRelativePath(folder)) return {};
    return QDir::cleanPath(folder);
}

// Copies `from` into `to`, keeping what is there already; the database is
// copied last. Returns the first file that could not be copied.
QString copyDemo(const QString& from, const QString& to) {
    const QString db = QStringLiteral("data/tk.db");
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) files << QDir(from).relativeFilePath(it.next());
    files.removeAll(db);
    files << db;
    for (const QString& rel : files) {
        const QString target = to + QLatin1Char('/') + rel;
        if (QFileInfo::exists(target)) continue;
        if (!QDir().mkpath(QFileInfo(target).absolutePath())) return target;
        const QString partial = target + QStringLiteral(".part");
        QFile::remove(partial);
        if (!QFile::copy(from + QLatin1Char('/') + rel, partial) || !QFile::rename(partial, target)) {
            QFile::remove(partial);
            return target;
        }
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    return {};
}
}  // namespace

// AppDataLocation as it is for the application "qbank" (both programs share
// it whatever their window titles are).
QString userDataFolder() {
    return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                           QStringLiteral("/qbank"));
}

QString programFolder() {
    if (!overrideFolder().isEmpty()) return overrideFolder();
    // applicationDirPath() follows /proc/self/exe, so neither the working
    // directory nor the way the program was started plays a part.
    return QDir::cleanPath(QCoreApplication::applicationDirPath());
}

void setProgramFolderForTesting(const QString& folder) {
    overrideFolder() = folder.isEmpty() ? QString() : QDir::cleanPath(folder);
}

QString systemSettingsPath() {
    return overrideSystemSettings().isEmpty() ? QStringLiteral("/etc/qbank/qbank.ini") : overrideSystemSettings();
}

void setSystemSettingsPathForTesting(const QString& path) { overrideSystemSettings() = path; }

bool isInstalled() { return QFileInfo(programFolder() + QLatin1Char('/') + QLatin1String(kInstalledMarker)).isFile(); }

QString dataFolder() {
    if (!isInstalled()) return programFolder();
    const QString shared = sharedDataFolder();
    return shared.isEmpty() ? userDataFolder() : shared;
}

QString demoFolder() { return programFolder() + QStringLiteral("/demo"); }

QString prepareDataFolder() {
    if (!isInstalled() || !sharedDataFolder().isEmpty()) return {};
    const QString folder = dataFolder();
    if (QFileInfo::exists(folder + QStringLiteral("/data/tk.db"))) return {};
    if (!QDir().mkpath(folder)) return QStringLiteral("无法创建数据文件夹 %1").arg(QDir::toNativeSeparators(folder));
    const QString failed = copyDemo(demoFolder(), folder);
    if (!failed.isEmpty())
        return QStringLiteral("无法在数据文件夹中建立演示题库:%1 无法写入").arg(QDir::toNativeSeparators(failed));
    return {};
}

}  // namespace platform
