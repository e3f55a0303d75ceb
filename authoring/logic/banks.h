#pragma once

// Managing whole banks and the database file: renaming and deleting a bank
// with its picture folder, and putting a backup back. Each destructive step
// backs the database up first (store/backup.h) and does nothing when that
// fails. No widgets.

#include <QString>
#include <QStringList>
#include <optional>

namespace store {
class Database;
}

namespace authoring {

/// What to tell the user when an operation on the bank `bank` failed because
/// the bank no longer exists (deleted or renamed in another window or
/// program); nothing when it still exists or the catalogue cannot be read.
std::optional<QString> bankGoneMessage(store::Database& db, const QString& bank);

/// Renames the bank `from` to `to` (store::Catalogue::rename: its rows'
/// picture paths and its results follow) after a backup, and its picture
/// folder with it, all or nothing. A folder that cannot follow (the new name
/// cannot name one, a folder of that name is in the way, the move fails)
/// stops the rename with the reason. Returns the new stored name. Throws
/// store::DbError (the backup's failure included).
QString renameBank(store::Database& db, const QString& dataFolder, const QString& from, const QString& to);

/// Deletes the bank `name` after a backup; its picture folder goes into the
/// backup's picture folder (store::picturesOfBackup()), so that restoring the
/// bank from that backup brings the pictures back. A folder that cannot be
/// moved is named in the returned problems; the bank is deleted all the same.
/// Throws store::DbError (the backup's failure included: nothing is deleted).
QStringList deleteBank(store::Database& db, const QString& dataFolder, const QString& name);

/// Puts the bank `bank` back as the backup `backupFile` holds it, after a
/// backup of the database as it is now (store::restoreBank). When the
/// backup keeps the bank's pictures and the bank has no picture folder now,
/// they are copied back; what cannot be is named in the returned problems.
/// Throws store::DbError.
QStringList restoreBankFromBackup(store::Database& db, const QString& dataFolder, const QString& backupFile,
                                  const QString& bank, int* restored = nullptr);

/// Puts the whole database back as `backupFile` holds it, after keeping the
/// current file as a backup (store::restoreDatabase). Throws store::DbError.
void restoreWholeDatabase(store::Database& db, const QString& backupFile);

}  // namespace authoring
