/*
 * Copies group access from a reference path to something newly made, using POSIX stat, chown and
 * chmod. shareLike() does this for one path, sharingReference() picks the path to copy from, and
 * makeSharedPath() applies it to the folders it goes through. A group or mode that cannot be
 * changed is passed over silently.
 */
#include "store/sharing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "store/paths.h"

namespace store {

void shareLike(const QString& reference, const QString& created) {
    struct stat ref {};
    if (::stat(QFile::encodeName(reference).constData(), &ref) != 0 || !(ref.st_mode & S_IWGRP)) return;
    const QByteArray path = QFile::encodeName(created);
    struct stat own {};
    // lstat() sees a link itself, where chmod() below would follow it and change the target.
    if (::lstat(path.constData(), &own) != 0 || S_ISLNK(own.st_mode) || own.st_uid != ::geteuid()) return;
    if (own.st_gid != ref.st_gid && ::chown(path.constData(), uid_t(-1), ref.st_gid) != 0) {
        // Not a member of the group: the file keeps ours, still group-writable.
    }
    // A file of mode 0600 becomes 0660, a folder of mode 0755 becomes 02775.
    mode_t mode = (own.st_mode & 07777) | S_IRGRP | S_IWGRP;
    if (S_ISDIR(own.st_mode)) mode |= S_IXGRP | S_ISGID;
    // A change of group may have cleared the set-group-ID bit: set the mode
    // after it, whatever it was.
    ::chmod(path.constData(), mode);
}

QString sharingReference(const QString& dataFolder) {
    const QString database = databasePath(dataFolder);
    return QFileInfo::exists(database) ? database : dataFolder;
}

void shareLikeDatabase(const QString& dataFolder, const QString& created) {
    shareLike(sharingReference(dataFolder), created);
}

bool makeSharedPath(const QString& reference, const QString& folder) {
    QStringList missing;
    QString at = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo(at).isDir()) {
        missing.prepend(at);
        const QString up = QFileInfo(at).absolutePath();
        // The root is its own parent, which ends the climb.
        if (up == at) break;
        at = up;
    }
    for (const QString& dir : missing) {
        // mkdir() also fails when another program has just made the folder, which is good enough.
        if (!QDir().mkdir(dir) && !QFileInfo(dir).isDir()) return false;
        shareLike(reference, dir);
    }
    return QFileInfo(folder).isDir();
}

}  // namespace store
