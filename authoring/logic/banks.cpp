/*
 * Renames, deletes and restores question banks, keeping the database and each bank's picture
 * folder in step. Each operation backs up the database before changing it, so a failed backup that
 * throws stops the work with nothing altered. Renaming is all or nothing, with the folder moved
 * back if the database change fails. Deleting and restoring one bank change the database first and
 * return picture trouble as messages, because the main work is already done by then. Deleted
 * pictures move into the folder belonging to the backup, which is where a later restore looks for
 * them.
 */
#include "authoring/logic/banks.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include "store/backup.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/paths.h"
#include "store/sharing.h"

namespace authoring {

namespace {

// The bank's picture folder when there is one (a link in its place counts:
// it is moved as the link it is).
std::optional<QString> existingFolder(const QString& dataFolder, const QString& bank) {
    const auto folder = store::pictureFolder(dataFolder, bank);
    if (!folder) return std::nullopt;
    // A plain file of that name is not a picture folder and is treated as none.
    const QFileInfo info(*folder);
    if (!info.isDir() && !info.isSymLink()) return std::nullopt;
    return folder;
}

// Copies the folder `from` to `to`, what it makes shared like `reference`.
bool copyFolder(const QString& from, const QString& to, const QString& reference) {
    if (!store::makeSharedPath(reference, to)) return false;
    // Only files are listed; subfolders are made on the way to the files in them, so empty ones
    // are not recreated.
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    bool ok = true;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = QDir(to).filePath(QDir(from).relativeFilePath(file));
        // QFile::copy does not overwrite, so a target that already exists counts as a failure.
        const bool copied =
            store::makeSharedPath(reference, QFileInfo(target).absolutePath()) && QFile::copy(file, target);
        if (copied) store::shareLike(reference, target);
        // One failed file makes the result false, but the remaining files are still copied.
        ok = copied && ok;
    }
    return ok;
}

}  // namespace

std::optional<QString> bankGoneMessage(store::Database& db, const QString& bank) {
    try {
        if (store::Catalogue(db).banks().contains(bank)) return std::nullopt;
    } catch (const store::DbError&) {
        // A database that cannot be read does not prove the bank is gone, so no such claim is made
        // and the caller is left with its own error.
        return std::nullopt;
    }
    return QStringLiteral(
               "题库“%1”已不存在:它可能已在另一个窗口或程序中被删除或改名。本次操作没有完成。"
               "请关闭出题端后重新打开,选择题库(删除的题库可以在“数据库检查”中从备份恢复)。")
        .arg(bank);
}

QString renameBank(store::Database& db, const QString& dataFolder, const QString& from, const QString& to) {
    store::Catalogue catalogue(db);
    // Refused names are refused before anything is copied.
    if (!catalogue.banks().contains(from)) throw store::DbError(QStringLiteral("题库“%1”不存在!").arg(from));
    if (const auto problem = catalogue.newBankProblem(to)) throw store::DbError(*problem);
    const auto oldFolder = existingFolder(dataFolder, from);
    // Composed form joins a letter and its combining accent into one character, so the folder name
    // does not depend on how the name was typed.
    const QString composed = to.normalized(QString::NormalizationForm_C);
    const auto newFolder = store::pictureFolder(dataFolder, composed);
    if (oldFolder) {
        if (!newFolder)
            throw store::DbError(QStringLiteral("题库“%1”有图片文件夹,而“%2”不能用作图片文件夹的名称,题库没有改名。")
                                     .arg(from, composed));
        // exists() follows links and is false for one whose target is missing, so the link itself
        // has to be tested as well.
        if (QFileInfo::exists(*newFolder) || QFileInfo(*newFolder).isSymLink())
            throw store::DbError(
                QStringLiteral("程序文件夹中已有名为“%1”的文件或文件夹,题库没有改名。请先移走它。").arg(composed));
    }
    // Made only after all the refusals above, so a rejected name leaves no needless backup.
    store::backupDatabase(db, QStringLiteral("题库改名前"));
    // Set only once the folder has really moved; without it the handler below could try to move
    // back a folder that never left.
    bool moved = false;
    try {
        // The folder is moved inside the catalogue's rename, so a failed move throws through it
        // and stops the name change too.
        const QString stored = catalogue.rename(from, to, [&] {
            if (!oldFolder) return;
            if (!QDir().rename(*oldFolder, *newFolder))
                throw store::DbError(
                    QStringLiteral("无法把图片文件夹 %1 改名为 %2,题库没有改名。")
                        .arg(QDir::toNativeSeparators(*oldFolder), QDir::toNativeSeparators(*newFolder)));
            moved = true;
        });
        return stored;
    } catch (...) {
        // The database rolled back: the folder goes back too.
        if (moved) QDir().rename(*newFolder, *oldFolder);
        throw;
    }
}

QStringList deleteBank(store::Database& db, const QString& dataFolder, const QString& name) {
    store::Catalogue catalogue(db);
    if (!catalogue.banks().contains(name)) throw store::DbError(QStringLiteral("题库“%1”不存在!").arg(name));
    const QString backup = store::backupDatabase(db, QStringLiteral("删除题库前"));
    // From here on the bank is gone from the database, so trouble with the pictures is returned as
    // a message and not thrown.
    catalogue.remove(name);
    QStringList problems;
    // On a server no backup is made here: the pictures stay where they are.
    if (backup.isEmpty()) return problems;
    if (const auto folder = existingFolder(dataFolder, name)) {
        const QString kept = store::picturesOfBackup(backup);
        // The folder is moved, not erased, and keeps the bank's name under the backup's pictures;
        // restoreBankFromBackup builds the same path.
        if (!store::makeSharedPath(store::sharingReference(dataFolder), kept) ||
            !QDir().rename(*folder, QDir(kept).filePath(name)))
            problems << QStringLiteral("图片文件夹 %1 没能删除,它还在原处。").arg(QDir::toNativeSeparators(*folder));
    }
    return problems;
}

QStringList restoreBankFromBackup(store::Database& db, const QString& dataFolder, const QString& backupFile,
                                  const QString& bank, int* restored) {
    store::backupDatabase(db, QStringLiteral("恢复题库前"), backupFile);
    const int count = store::restoreBank(db, backupFile, bank);
    // The count is handed over before the pictures are tried, so it is set even when problems are
    // returned; callers may pass null.
    if (restored) *restored = count;
    QStringList problems;
    const QString kept = QDir(store::picturesOfBackup(backupFile)).filePath(bank);
    const auto folder = store::pictureFolder(dataFolder, bank);
    // Pictures are copied only when nothing exists at the target, so a folder already there is
    // never mixed with older files. Copying leaves the backup's own set complete for another
    // restore.
    if (folder && QFileInfo(kept).isDir() && !QFileInfo::exists(*folder) &&
        !copyFolder(kept, *folder, store::sharingReference(dataFolder)))
        problems << QStringLiteral("题库的图片没能全部恢复到 %1。").arg(QDir::toNativeSeparators(*folder));
    return problems;
}

void restoreWholeDatabase(store::Database& db, const QString& backupFile) {
    // The current state is backed up first, since the next call replaces all banks and not just
    // one.
    store::backupDatabase(db, QStringLiteral("恢复整个数据库前"), backupFile);
    store::restoreDatabase(db, backupFile);
}

}  // namespace authoring
