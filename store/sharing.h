#pragma once

#include <QString>

namespace store {

/// Files and folders the programs create in a data folder that a lab's users
/// share (one group whose members all write data/tk.db) must be writable by
/// the whole group, or the next user finds them read-only.
///
/// shareLike() gives `created`, a file or folder this program has just made,
/// the group and the group's access of `reference` when `reference` is
/// group-writable: its group (when we may give it, i.e. we belong to it) and
/// group read and write on top of its own mode; a folder gets group search
/// and the set-group-ID bit as well, so that what is made inside it (a
/// database's -wal and -shm too) takes the group by itself. Anything else is
/// left as it is: a reference that is not group-writable (a user's own
/// folder), a missing reference, a link, a file of another user. Never throws.
void shareLike(const QString& reference, const QString& created);

/// What files made in a data folder follow: its database (data/tk.db), or,
/// while the database is missing (a folder being filled from the demo), the
/// data folder itself.
QString sharingReference(const QString& dataFolder);

/// shareLike(sharingReference(dataFolder), created): every creator of files
/// in a data folder calls this (or shareLike() with the database's path).
void shareLikeDatabase(const QString& dataFolder, const QString& created);

/// Makes `folder` and the folders above it that are missing, each shared
/// like `reference`. False when a folder could not be made.
bool makeSharedPath(const QString& reference, const QString& folder);

}  // namespace store
