#pragma once
// File-system conditions that tests provoke on purpose: a real full file
// system (a small tmpfs, root only), and a watchdog for calls that could
// block for ever (opening a FIFO).

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>

namespace hostilefs {

/// Makes what `kind` names at `path`: "FIFO", "folder", or "device" (a null
/// device of its own, root only). Returns "" or why it cannot be made here,
/// as a reason to skip.
inline QString makeNode(const QString& kind, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    if (kind == QLatin1String("FIFO"))
        return ::mkfifo(name.constData(), 0644) == 0 ? QString() : QStringLiteral("mkfifo failed");
    if (kind == QLatin1String("folder")) return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir failed");
    if (kind == QLatin1String("device")) {
        if (::geteuid() != 0) return QStringLiteral("making a device node needs root; this run is not root");
        if (::mknod(name.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            return QStringLiteral("cannot make a device node here: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    return QString();
}

/// What is at `path`, without following a link: its type, inode and link
/// target, to tell that nothing replaced it.
inline QString nodeOf(const QString& path) {
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("missing");
    return QStringLiteral("%1 %2 %3").arg(st.st_mode & S_IFMT).arg(st.st_ino).arg(QFile::symLinkTarget(path));
}

/// Every entry of a folder, hidden ones included.
inline QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

/// Ends the whole test process with SIGALRM when its scope lasts longer than
/// `seconds`, so that a call that blocks for ever fails the test instead of
/// hanging the suite.
class Watchdog {
public:
    explicit Watchdog(unsigned seconds) { ::alarm(seconds); }
    ~Watchdog() { ::alarm(0); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;
};

/// A tmpfs of a few kilobytes mounted over an existing, empty folder for the
/// life of the object. Mounting needs root (CI and the build machine are
/// root); otherwise, or when the kernel refuses, mounted() is false and
/// skipReason() says why.
class SmallTmpfs {
public:
    SmallTmpfs(const QString& folder, int kilobytes) : m_folder(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            m_skipReason = "mounting a tmpfs needs root; this run is not root";
            return;
        }
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
            m_skipReason = QByteArray("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        m_mounted = true;
    }
    ~SmallTmpfs() {
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const char* skipReason() const { return m_skipReason.constData(); }

    /// Fills the file system with the file `name` until not one byte more
    /// fits. True when it ended full (ENOSPC).
    bool fill(const char* name = "filler") {
        const QByteArray path = m_folder + '/' + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const QByteArray block(4096, 'x');
        int err = 0;
        for (qsizetype chunk = block.size(); chunk > 0 && err == 0;) {
            if (::write(fd, block.constData(), size_t(chunk)) < 0) {
                if (errno != ENOSPC)
                    err = errno;
                else if (chunk == 1)
                    err = ENOSPC;
                else
                    chunk = 1;  // the last partial page, byte by byte
            }
        }
        ::close(fd);
        return err == ENOSPC;
    }

private:
    QByteArray m_folder;
    QByteArray m_skipReason;
    bool m_mounted = false;
};

/// An existing folder made read-only for the life of the object, for every
/// user: root passes over permission bits, so as root the folder is
/// bind-mounted onto itself read-only (the kernel refuses every write with
/// EROFS, as on a read-only share); any other user gets mode 0555. ready() is
/// false when neither works, and skipReason() says why.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const QString& folder) : m_path(folder), m_folder(QFile::encodeName(folder)) {
        if (::geteuid() != 0) {
            m_permissions = QFile::permissions(folder);
            m_ready = QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser |
                                                        QFile::ExeUser | QFile::ReadGroup | QFile::ExeGroup |
                                                        QFile::ReadOther | QFile::ExeOther);
            m_chmod = m_ready;
            if (!m_ready) m_skipReason = "cannot change the folder's mode";
            return;
        }
        if (::mount(m_folder.constData(), m_folder.constData(), nullptr, MS_BIND, nullptr) != 0) {
            m_skipReason = QByteArray("cannot bind-mount the folder here: ") + std::strerror(errno);
            return;
        }
        if (::mount(nullptr, m_folder.constData(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
            m_skipReason = QByteArray("cannot make the bind mount read-only here: ") + std::strerror(errno);
            ::umount2(m_folder.constData(), MNT_DETACH);
            return;
        }
        m_mounted = m_ready = true;
    }
    ~ReadOnlyFolder() {
        if (m_mounted) ::umount2(m_folder.constData(), MNT_DETACH);
        if (m_chmod) QFile::setPermissions(m_path, m_permissions);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ready() const { return m_ready; }
    const char* skipReason() const { return m_skipReason.constData(); }

private:
    QString m_path;
    QByteArray m_folder;
    QByteArray m_skipReason;
    QFile::Permissions m_permissions;
    bool m_ready = false;
    bool m_mounted = false;
    bool m_chmod = false;
};

}  // namespace hostilefs
