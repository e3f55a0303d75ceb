#pragma once

// The file behind an archive that is written: a hidden part file of ours
// beside the archive, locked while it is written, that then takes the
// archive's place; removeLeftovers() clears what a killed write left.

#include <QString>

typedef struct zip zip_t;

namespace zipxml {

/// Opens the archive at `path` for writing with libzip's `flags` (ZIP_CREATE,
/// ZIP_EXCL, ZIP_CHECKCONS): closing it writes the new archive into a hidden
/// file of ours beside it, ".<name>.XXXXXX.qbank-part", locked while it is
/// written, which then takes the archive's place (removeLeftovers() knows
/// the name). Null with a ZIP_ER_ code in `error` on failure.
zip_t* openForWriting(const QString& path, int flags, int* error);

/// Removes from `folder` what a write that was killed left there: the
/// hidden files ".<archive>.XXXXXX.qbank-part" of this user that no running
/// write holds locked (where the file system takes no locks: that nobody
/// wrote for ten minutes). Nothing else is touched. Never throws.
void removeLeftovers(const QString& folder);

}  // namespace zipxml
