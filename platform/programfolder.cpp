#include "platform/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "platform/ini.h"
#include "store/sharing.h"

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
// copied last. What it makes is shared like `reference` (a shared folder:
// the folder itself), or readable by all and written by its owner only (a
// user's own folder). Returns the first file that could not be copied.
QString copyDemo(const QString& from, const QString& to, const QString& reference) {
    const QString db = QStringLiteral("data/tk.db");
    QDirIterator it(from, QDir::Files | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDirIterator::Subdirectories);
    QStringList files;
    while (it.hasNext()) files << QDir(from).relativeFilePath(it.next());
    files.removeAll(db);
    files << db;
    for (const QString& rel : files) {
        const QString target = to + QLatin1Char('/') + rel;
        if (QFileInfo::exists(target)) continue;
        if (!store::makeSharedPath(reference.isEmpty() ? to : reference, QFileInfo(target).absolutePath()))
            return target;
        const QString partial = target + QStringLiteral(".part");
        QFile::remove(partial);
        if (!QFile::copy(from + QLatin1Char('/') + rel, partial)) {
            QFile::remove(partial);
            return target;
        }
        QFile(partial).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        if (!reference.isEmpty()) store::shareLike(reference, partial);
        if (!QFile::rename(partial, target)) {
            QFile::remove(partial);
            return target;
        }
    }
    return {};
}

// Whether a shared folder may be filled from the demo: it is empty or holds
// only entries the demo has (a fill that was cut short).
bool onlyDemoEntries(const QString& folder, const QString& demo) {
    const QStringList demoEntries = QDir(demo).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString& entry : entries)
        if (!demoEntries.contains(entry)) return false;
    return true;
}

// Where the path of a shared folder comes from, for the messages about it.
QString sharedFolderMessage(const QString& folder, const QString& why) {
    return QStringLiteral(
               "共享数据文件夹 %1 无法使用:%2。\n它的位置由 %3 的 [data] folder= 指定,请管理员检查该设置和文件夹。")
        .arg(QDir::toNativeSeparators(folder), why, QDir::toNativeSeparators(systemSettingsPath()));
}

// A shared folder that is missing or empty is filled from the demo by the
// first program started by a user who may write it; the folder and what is
// made in it follow the group of the folder (or of the folder above a
// missing one) and its write permission.
QString prepareSharedFolder(const QString& folder, const QString& demo) {
    if (QFileInfo::exists(folder + QStringLiteral("/data/tk.db"))) return {};
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) return sharedFolderMessage(folder, QStringLiteral("它不是文件夹"));
    if (info.exists() && !onlyDemoEntries(folder, demo))
        return sharedFolderMessage(folder, QStringLiteral("其中没有题库文件 data/tk.db"));
    // The nearest folder that exists: the one we must be allowed to write.
    QString existing = folder;
    while (!QFileInfo(existing).isDir()) {
        const QString up = QFileInfo(existing).absolutePath();
        if (up == existing) break;
        existing = up;
    }
    if (!QFileInfo(existing).isWritable())
        return sharedFolderMessage(folder, info.exists() ? QStringLiteral("其中没有题库,本用户也无权在其中建立演示题库")
                                                         : QStringLiteral("它不存在,本用户也无权建立它"));
    if (!store::makeSharedPath(existing, folder)) return sharedFolderMessage(folder, QStringLiteral("无法建立它"));
    const QString failed = copyDemo(demo, folder, folder);
    if (!failed.isEmpty())
        return sharedFolderMessage(
            folder, QStringLiteral("无法在其中建立演示题库(%1 无法写入)").arg(QDir::toNativeSeparators(failed)));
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

QString dataFolderReason() {
    const QString settings = QDir::toNativeSeparators(systemSettingsPath());
    if (!isInstalled())
        return QStringLiteral("便携版:程序文件夹中没有 %1 文件,数据放在程序文件夹中")
            .arg(QLatin1String(kInstalledMarker));
    if (!sharedDataFolder().isEmpty())
        return QStringLiteral("安装版:%1 的 [data] folder= 指定了全体用户共用的数据文件夹").arg(settings);
    return QStringLiteral("安装版:%1 没有指定共用的数据文件夹,每个用户的数据放在自己的文件夹中").arg(settings);
}

QString demoFolder() { return programFolder() + QStringLiteral("/demo"); }

QString prepareDataFolder() {
    if (!isInstalled()) return {};
    if (const QString shared = sharedDataFolder(); !shared.isEmpty()) return prepareSharedFolder(shared, demoFolder());
    const QString folder = dataFolder();
    if (QFileInfo::exists(folder + QStringLiteral("/data/tk.db"))) return {};
    if (!QDir().mkpath(folder)) return QStringLiteral("无法创建数据文件夹 %1").arg(QDir::toNativeSeparators(folder));
    const QString failed = copyDemo(demoFolder(), folder, QString());
    if (!failed.isEmpty())
        return QStringLiteral("无法在数据文件夹中建立演示题库:%1 无法写入").arg(QDir::toNativeSeparators(failed));
    return {};
}

}  // namespace platform
