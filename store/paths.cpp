#include "store/paths.h"

#include <QDir>
#include <QFileInfo>

#include "basics/text.h"

namespace store {

namespace {

// A name for one entry of a folder: nothing that leaves it or that the file
// systems the programs meet (including a Windows share) cannot hold.
bool isPlainName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) return false;
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    for (const QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || forbidden.contains(c)) return false;
    }
    return true;
}

}  // namespace

QString databasePath(const QString& dataFolder) { return dataFolder + QStringLiteral("/data/tk.db"); }

const QStringList& programFolderEntries() {
    // data/tk.db (and its journal), wav/ok.wav and wav/error.wav, the
    // practice settings, and the executables under their Linux and Windows
    // names; tools/assemble.cpp and the build fill the folder with these.
    static const QStringList entries = {
        QStringLiteral("data"),    QStringLiteral("wav"),  QStringLiteral("config.ini"), QStringLiteral("qed"),
        QStringLiteral("qed.exe"), QStringLiteral("prxd"), QStringLiteral("prxd.exe"),
    };
    return entries;
}

std::optional<QString> pictureFolderProblem(const QString& bank) {
    // A bank may be named with blanks at its ends, but the stored picture
    // path is trimmed, so it would name another folder than the one written.
    if (!isPlainName(bank) || basics::trim(bank) != bank)
        return QStringLiteral("题库名称“%1”不能用作图片文件夹的名称").arg(bank);
    for (const QString& entry : programFolderEntries()) {
        if (bank.compare(entry, Qt::CaseInsensitive) == 0)
            return QStringLiteral("题库名称“%1”与程序文件夹中程序自己使用的“%2”同名,不能用作图片文件夹的名称")
                .arg(bank, entry);
    }
    return std::nullopt;
}

std::optional<QString> pictureFolder(const QString& dataFolder, const QString& bank) {
    if (pictureFolderProblem(bank)) return std::nullopt;
    const QString folder = QDir(dataFolder).absoluteFilePath(bank);
    if (QFileInfo(folder).absolutePath() != QDir(dataFolder).absolutePath()) return std::nullopt;
    return folder;
}

std::optional<QString> pictureFileName(const QString& id, const QString& ext) {
    // An empty ID names the file by the extension alone.
    const QString name = id + ext;
    if (!isPlainName(name)) return std::nullopt;
    return name;
}

QString storedPicturePath(const QString& bank, const QString& fileName) { return bank + QLatin1Char('\\') + fileName; }

QString resolvePicturePath(const QString& dataFolder, const QString& stored) {
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path)) return path;
    return QDir(dataFolder).filePath(path);
}

}  // namespace store
