#pragma once

#include <QString>

namespace platform {

/// The folder of the running executable, without a trailing separator; never
/// the working directory. Tests may point it elsewhere.
QString programFolder();

/// Makes programFolder() answer `folder` (empty: the executable's folder again).
void setProgramFolderForTesting(const QString& folder);

/// The file the package installs beside the programs. Its presence, not
/// whether the folder is writable (root can write anywhere), tells an
/// installed program folder from a portable one.
inline constexpr char kInstalledMarker[] = "qbank-installed";

/// The machine-wide settings of an installed program (one data folder or one
/// server for every user of a lab PC): /etc/qbank/qbank.ini unless a test
/// points it elsewhere.
QString systemSettingsPath();
void setSystemSettingsPathForTesting(const QString& path);

/// Whether the program folder is an installed one (the marker is there).
bool isInstalled();

/// The folder of the user's data: the database (data/tk.db), the settings
/// file, the banks' picture folders, backups, the server settings.
/// - A portable program folder keeps them below itself: programFolder().
/// - An installed one uses the folder named by `[data] folder=` in the
///   machine-wide settings when there is one (a lab's shared folder), and
///   otherwise the user's own data folder (QStandardPaths::AppDataLocation of
///   the application "qbank", the same for both programs).
/// The program's own files (the executables, wav/, the demo) stay in
/// programFolder().
QString dataFolder();

/// The user's own data folder (QStandardPaths::AppDataLocation of the
/// application "qbank", the same for both programs), whatever the program
/// folder is: always the user's to write.
QString userDataFolder();
/// Why dataFolder() is the folder it is, in Chinese: a portable program
/// folder, a shared folder named by the machine-wide settings, or the user's
/// own folder.
QString dataFolderReason();

/// Where an installed program keeps the demo that a user's data folder
/// starts from: <program folder>/demo (data/tk.db and its picture folders).
QString demoFolder();

/// Makes sure the data folder holds a database: an installed program's
/// first start copies the demo into the user's data folder (the database
/// last, so an interrupted copy is done again next time). A shared folder
/// (named by the machine-wide settings) that is missing or empty is filled
/// the same way by the first program started by a user who may write it,
/// what it makes taking the folder's group and write permission; a shared
/// folder that cannot be used is reported naming the settings file its path
/// comes from. A portable folder is left as it is. Returns an empty string,
/// or why the folder could not be prepared (in Chinese).
QString prepareDataFolder();

}  // namespace platform
