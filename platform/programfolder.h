#pragma once

#include <QString>

namespace platform {

/// The folder of the running executable, without a trailing separator; never
/// the working directory. Tests may point it elsewhere.
QString programFolder();

/// Makes programFolder() answer `folder` (empty: the executable's folder again).
void setProgramFolderForTesting(const QString& folder);

}  // namespace platform
