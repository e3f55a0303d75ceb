#pragma once

// Copies of the database file kept before destructive steps, the database
// check, and putting a copy back. SQLite's online backup API copies a
// consistent database while the other program may be using the file.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace store {

class Database;

/// How many backups are kept; the oldest beyond these go when a new one is made.
inline constexpr int kBackupsKept = 20;

/// One backup file.
struct Backup {
    QString path;
    QDateTime time;  ///< when it was made (local time, to the second)
    QString reason;  ///< what it was made before, as given to backupDatabase()
    qint64 bytes = 0;
};

/// The folder of the backups of the database file at `databasePath`: the
/// folder "backup" beside it (<data folder>/data/backup for data/tk.db).
QString backupFolder(const QString& databasePath);

/// Copies the whole database of `db` into a new file of backupFolder(), named
/// by the date and time and `reason` ("tk-20240305-143012-删除题库.db";
/// `reason` is a short text of the program's own, never a user's), and
/// removes the oldest backups beyond kBackupsKept (with their picture
/// folders, picturesOfBackup()), never the file `keep`. The copy is written
/// under a hidden name first and renamed when complete, so a failed backup
/// leaves nothing. Returns the new file's path. Throws DbError, in Chinese,
/// saying that the step it was to protect was not done, when the copy cannot
/// be made (no folder, no space, the file locked too long by the other
/// program). On a server nothing is copied (the server is backed up on the
/// server) and the path is empty.
QString backupDatabase(Database& db, const QString& reason, const QString& keep = QString());

/// The backups of the database file at `databasePath`, newest first.
QList<Backup> backups(const QString& databasePath);

/// The folder that keeps picture folders taken away together with the backup
/// `backupFile` (a deleted bank's pictures): "<backup file>.pictures".
QString picturesOfBackup(const QString& backupFile);

/// SQLite's integrity check of `db`: empty when the file is sound, else its
/// findings (at most 100). Throws DbError when the check cannot run.
QStringList integrityProblems(Database& db);

/// The banks that the backup `backupFile` holds. Throws DbError when it cannot
/// be read as a database.
QStringList banksIn(const QString& backupFile);

/// Puts the bank `bank` back into `db` as the backup `backupFile` holds it,
/// in one immediate transaction: the bank's rows are replaced by those of the
/// backup, and the bank is made again when it is missing (deleted). Other
/// banks and the results stay as they are. Returns the number of questions
/// restored. Throws DbError (no such bank in the backup, a damaged backup,
/// the explained failure); the bank is then as before.
int restoreBank(Database& db, const QString& backupFile, const QString& bank);

/// Replaces the whole database of `db` by the backup `backupFile`, through
/// the open connection in one step, so that the other program sees either
/// the old or the restored file. The backup is checked first (a damaged one,
/// or one without `base` and `list`, is refused). Throws DbError; the
/// database is then as before.
void restoreDatabase(Database& db, const QString& backupFile);

}  // namespace store
