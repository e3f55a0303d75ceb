#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace store {

/// The database file below the data folder: <folder>/data/tk.db.
QString databasePath(const QString& dataFolder);

/// The entries that the programs and the build put into the program folder
/// and the data folder (the same folder in a portable installation: the
/// database's folder, the sounds' folder, the settings file, the two
/// executables): no bank's picture folder may take one of these names, in
/// any letter case.
const QStringList& programFolderEntries();

/// Why `bank` gets no picture folder, as a message for the user, or nothing
/// when it can have one: a name that cannot name one plain folder ("", ".",
/// "..", path separators, the characters : * ? " < > |, control
/// characters, blanks at its ends) or that equals an entry of
/// programFolderEntries() ignoring letter case.
std::optional<QString> pictureFolderProblem(const QString& bank);

/// The picture folder of `bank` below the data folder, or nothing when
/// pictureFolderProblem() has an objection.
std::optional<QString> pictureFolder(const QString& dataFolder, const QString& bank);

/// The name of the picture file of the question `id` with the extension
/// `ext` (with its dot), or nothing when the ID cannot name a file inside the
/// picture folder (separators, the characters above, control characters).
/// An empty ID gives the extension alone.
std::optional<QString> pictureFileName(const QString& id, const QString& ext);

/// The stored form of a picture path: bank + "\" + file name. Other
/// installations rely on the backslash.
QString storedPicturePath(const QString& bank, const QString& fileName);

/// The file a stored 图片 value names: "\" and "/" both separate; a relative
/// path is taken below the data folder; an absolute one is used unchanged.
QString resolvePicturePath(const QString& dataFolder, const QString& stored);

}  // namespace store
