#pragma once

#include <QString>

#include <optional>

namespace store {

/// The database file below the program folder: <folder>/data/tk.db.
QString databasePath(const QString& programFolder);

/// The picture folder of `bank` below the program folder, or nothing when
/// the bank's name cannot safely name a folder there (it would leave the
/// program folder or is no plain folder name).
std::optional<QString> pictureFolder(const QString& programFolder, const QString& bank);

/// The stored form of a picture path: bank + "\" + file name. Other
/// installations rely on the backslash.
QString storedPicturePath(const QString& bank, const QString& fileName);

/// The file a stored 图片 value names: "\" and "/" both separate; a relative
/// path is taken below the program folder; an absolute one is used unchanged.
QString resolvePicturePath(const QString& programFolder, const QString& stored);

}  // namespace store
