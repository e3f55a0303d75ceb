#include "store/paths.h"

#include "store/catalogue.h"
#include "store/sqltext.h"

#include <QDir>
#include <QFileInfo>

namespace store {

QString databasePath(const QString& programFolder) {
    return programFolder + QStringLiteral("/data/tk.db");
}

std::optional<QString> pictureFolder(const QString& programFolder, const QString& bank) {
    if (bankNameProblem(bank)) return std::nullopt;
    // A bank may be named with blanks at its ends, but the stored picture
    // path is trimmed, so it would name another folder than the one written.
    if (trim(bank) != bank) return std::nullopt;
    const QString folder = QDir(programFolder).absoluteFilePath(bank);
    if (QFileInfo(folder).absolutePath() != QDir(programFolder).absolutePath()) return std::nullopt;
    return folder;
}

QString storedPicturePath(const QString& bank, const QString& fileName) {
    return bank + QLatin1Char('\\') + fileName;
}

QString resolvePicturePath(const QString& programFolder, const QString& stored) {
    QString path = stored;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path)) return path;
    return QDir(programFolder).filePath(path);
}

}  // namespace store
