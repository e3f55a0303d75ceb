#include "store/backup.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/dialect.h"
#include "store/sharing.h"

namespace store {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

DbError backupFailed(const QString& why) {
    return DbError(QStringLiteral("无法备份数据库(%1),为安全起见,本次操作没有进行。").arg(why));
}

// What went wrong in a copy between two databases, in the user's words.
QString copyProblem(int code, sqlite3* db) {
    const QString why = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(code));
    switch (code & 0xff) {
        case SQLITE_FULL:
            return QStringLiteral("磁盘空间已满: %1").arg(why);
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QStringLiteral("数据库正被另一个程序使用,等待超时: %1").arg(why);
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return QStringLiteral("数据库文件已损坏: %1").arg(why);
        case SQLITE_READONLY:
            return QStringLiteral("文件是只读的: %1").arg(why);
        default:
            return QStringLiteral("复制时出错: %1").arg(why);
    }
}

// Copies the whole database `from` into `to` in one step, waiting up to the
// busy timeout while the other program holds a lock. Returns SQLITE_OK or
// the failing code.
int copyDatabase(sqlite3* to, sqlite3* from) {
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy) return sqlite3_errcode(to);
    int rc = SQLITE_OK;
    for (int waited = 0;; waited += 100) {
        rc = sqlite3_backup_step(copy, -1);
        if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= Database::kBusyTimeoutMs) break;
        sqlite3_sleep(100);
    }
    const int finished = sqlite3_backup_finish(copy);
    if (rc == SQLITE_DONE) rc = finished;
    return rc;
}

// "tk-20240305-143012-n17-<reason>.db": the date and time the backup was
// made, and its number in the order the backups were made. Older versions
// wrote no number ("tk-20240305-143012[-2]-<reason>.db", where "-2" told
// backups of one second apart).
const QRegularExpression& backupName() {
    static const QRegularExpression name(
        QStringLiteral("^tk-(\\d{8})-(\\d{6})(?:-(\\d+))?(?:-n(\\d{1,15}))?-(.+)\\.db$"));
    return name;
}

struct Found {
    Backup backup;
    qint64 number = 0;  ///< its place in the order made; 0 for a backup of an older version
    int second = 1;     ///< an older version's count within one second
};

// The backups in `folder`, the one made last first. The clock cannot tell
// that order: a PC whose clock once ran ahead leaves backups dated in the
// future, and a newer backup would then look older than all of them. The
// number in the name does: each backup takes the largest number found plus
// one. Backups without one were made before any numbered backup and are
// ordered by their time.
QList<Found> found(const QString& folder) {
    QList<Found> all;
    const QStringList names = QDir(folder).entryList({QStringLiteral("tk-*.db")}, QDir::Files);
    for (const QString& name : names) {
        const auto m = backupName().match(name);
        if (!m.hasMatch()) continue;
        const QDateTime time = QDateTime::fromString(m.captured(1) + m.captured(2), QStringLiteral("yyyyMMddHHmmss"));
        if (!time.isValid()) continue;
        const QString path = QDir(folder).filePath(name);
        all.append({{path, time, m.captured(5), QFileInfo(path).size()},
                    m.captured(4).isEmpty() ? 0 : m.captured(4).toLongLong(),
                    m.captured(3).isEmpty() ? 1 : m.captured(3).toInt()});
    }
    std::sort(all.begin(), all.end(), [](const Found& a, const Found& b) {
        if (a.number != b.number) return a.number > b.number;
        if (a.backup.time != b.backup.time) return a.backup.time > b.backup.time;
        return a.second > b.second;
    });
    return all;
}

void removeBackup(const QString& path) {
    QFile::remove(path);
    QDir(picturesOfBackup(path)).removeRecursively();
}

// A backup file, opened as a database. Throws DbError.
Database openBackup(const QString& file) {
    if (!QFileInfo(file).isFile()) throw DbError(QStringLiteral("找不到备份文件 %1").arg(native(file)));
    return Database(file);
}

// Runs `read` on the backup `file`; a failure to read it (a damaged file)
// names the file, which the engine's words alone do not.
template <typename Read>
auto readingBackup(const QString& file, Read read) {
    try {
        return read();
    } catch (const DbError& e) {
        if (e.message().contains(native(file))) throw;
        throw DbError(QStringLiteral("无法读取备份文件 %1:%2").arg(native(file), e.message()), e.code(), e.failure());
    }
}

}  // namespace

QString backupFolder(const QString& databasePath) {
    return QFileInfo(databasePath).absoluteDir().filePath(QStringLiteral("backup"));
}

QString picturesOfBackup(const QString& backupFile) { return backupFile + QStringLiteral(".pictures"); }

QString backupDatabase(Database& db, const QString& reason, const QString& keep) {
    // A server is backed up on the server (pg_dump, docs/classroom.md).
    if (db.dialect().isServer()) return QString();
    if (!db.handle()) throw backupFailed(QStringLiteral("数据库未打开"));
    const QString folder = backupFolder(db.path());
    if (!makeSharedPath(db.path(), folder))
        throw backupFailed(QStringLiteral("无法创建备份文件夹 %1").arg(native(folder)));

    const QString why = reason.isEmpty() ? QStringLiteral("备份") : reason;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    const QList<Found> before = found(folder);
    const qint64 number = (before.isEmpty() ? 0 : before.first().number) + 1;
    const QString target =
        QDir(folder).filePath(QStringLiteral("tk-%1-n%2-%3.db").arg(stamp, QString::number(number), why));
    // Written under a hidden name and renamed when complete: a failed or
    // killed backup never looks like a backup.
    const QString part =
        QDir(folder).filePath(QStringLiteral(".") + QFileInfo(target).fileName() + QStringLiteral(".part"));
    const auto removePart = [&part] {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
    };
    removePart();

    sqlite3* copy = nullptr;
    int rc = sqlite3_open_v2(part.toUtf8().constData(), &copy, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString problem;
    if (rc != SQLITE_OK) {
        problem = QStringLiteral("无法在 %1 中写入文件: %2").arg(native(folder), copyProblem(rc, copy));
    } else {
        rc = copyDatabase(copy, db.handle());
        if (rc != SQLITE_OK) problem = copyProblem(rc, copy);
    }
    if (sqlite3_close(copy) != SQLITE_OK && problem.isEmpty()) problem = QStringLiteral("无法写完备份文件");
    if (problem.isEmpty()) shareLike(db.path(), part);
    if (problem.isEmpty() && !QFile::rename(part, target))
        problem = QStringLiteral("无法在 %1 中保存备份文件").arg(native(folder));
    if (!problem.isEmpty()) {
        removePart();
        throw backupFailed(problem);
    }

    // The oldest beyond kBackupsKept go; never the one just made, nor `keep`.
    const QString made = QFileInfo(target).absoluteFilePath();
    const QString kept = keep.isEmpty() ? QString() : QFileInfo(keep).absoluteFilePath();
    const QList<Found> all = found(folder);
    for (qsizetype i = kBackupsKept; i < all.size(); ++i) {
        const QString path = QFileInfo(all[i].backup.path).absoluteFilePath();
        if (path != kept && path != made) removeBackup(path);
    }
    // The step goes ahead only with its backup on disk.
    if (!QFileInfo(target).isFile()) throw backupFailed(QStringLiteral("备份文件 %1 保存后不见了").arg(native(target)));
    return target;
}

QList<Backup> backups(const QString& databasePath) {
    QList<Backup> list;
    for (const Found& f : found(backupFolder(databasePath))) list << f.backup;
    return list;
}

QStringList integrityProblems(Database& db) {
    if (db.dialect().isServer())
        throw DbError(QStringLiteral("题库在服务器 %1 上:数据库由服务器自己检查,请管理服务器的老师用 pg_dump 备份。"
                                     "这里只能检查本机的题库文件。")
                          .arg(db.path()));
    Statement st = db.prepare(QStringLiteral("PRAGMA integrity_check(100)"));
    QStringList problems;
    while (st.step()) problems << st.text(0);
    if (problems == QStringList{QStringLiteral("ok")}) return {};
    return problems;
}

QStringList banksIn(const QString& backupFile) {
    return readingBackup(backupFile, [&] {
        Database source = openBackup(backupFile);
        return Catalogue(source).banks();
    });
}

int restoreBank(Database& db, const QString& backupFile, const QString& bank) {
    Database source = readingBackup(backupFile, [&] { return openBackup(backupFile); });
    if (!banksIn(backupFile).contains(bank)) throw DbError(QStringLiteral("备份中没有题库“%1”").arg(bank));
    BankReader rows = readingBackup(backupFile, [&] { return BankReader(Bank(source, bank)); });

    const Dialect& dialect = db.dialect();
    const QString table = dialect.table(bank);
    Transaction transaction(db);
    if (!Catalogue(db).banks().contains(bank)) {
        if (const QString lock = dialect.lockCatalogue(); !lock.isEmpty()) db.exec(lock);
        createBankTable(db, bank);
    }
    db.exec(QStringLiteral("DELETE FROM ") + table);
    QStringList marks;
    for (int i = 0; i < kColumnCount; ++i) marks << QStringLiteral("?");
    Statement insert = db.prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                                  columnNames().join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                  marks.join(QStringLiteral(", ")) + QStringLiteral(")"));
    int count = 0;
    while (readingBackup(backupFile, [&] { return rows.next(); })) {
        for (const Column column : kColumns) insert.bind(int(column) + 1, rows.text(column));
        insert.run();
        insert.reset();
        ++count;
    }
    transaction.commit();
    return count;
}

void restoreDatabase(Database& db, const QString& backupFile) {
    Database source = readingBackup(backupFile, [&] { return openBackup(backupFile); });
    if (!readingBackup(backupFile, [&] { return integrityProblems(source); }).isEmpty())
        throw DbError(QStringLiteral("备份文件 %1 已损坏,不能用来恢复。").arg(native(backupFile)));
    Statement tables = source.prepare(source.dialect().catalogueQuery());
    QStringList names;
    while (tables.step()) names << tables.text(1);
    if (!names.contains(QStringLiteral("base")) || !names.contains(QStringLiteral("list")))
        throw DbError(QStringLiteral("备份文件 %1 不是完整的题库数据库(缺少 base 或 list 表),不能用来恢复。")
                          .arg(native(backupFile)));
    const int rc = copyDatabase(db.handle(), source.handle());
    if (rc != SQLITE_OK)
        throw DbError(QStringLiteral("无法恢复数据库(%1),数据库没有改变。").arg(copyProblem(rc, db.handle())),
                      rc & 0xff);
}

}  // namespace store
