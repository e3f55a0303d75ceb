#pragma once

#include <QString>

namespace platform {

/// The folder of the running executable, without a trailing separator; never
/// the working directory. Tests may point it elsewhere.
QString programFolder();

/// Makes programFolder() answer `folder` (empty: the executable's folder again).
void setProgramFolderForTesting(const QString& folder);

/// The folder of the user's data: the database (data/tk.db), the settings
/// file, the banks' picture folders. A portable program folder keeps them
/// below itself, so today this is programFolder(); the program's own files
/// (the executables, wav/) stay in programFolder().
QString dataFolder();

}  // namespace platform
