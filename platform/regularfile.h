#pragma once

// Opening a file that the user named for reading, only when it is a regular
// file: a FIFO, a device or a folder in its place is refused at once instead
// of blocking the open or the first read for ever. Header only, Qt Core and
// POSIX, so that every floor can use it.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>

namespace platform {

/// Why the file at `path` cannot be read as a regular file, in Chinese, or ""
/// when `file` was opened on it for reading. The open does not block (a
/// FIFO that took the file's place after a look is refused, not waited on).
inline QString openRegularFile(QFile& file, const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int err = errno;
        if (err == ENOENT) return QStringLiteral("文件不存在");
        if (err == EACCES || err == EPERM) return QStringLiteral("没有读取这个文件的权限");
        return QStringLiteral("无法打开文件(错误代码 %1)").arg(err);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        return folder ? QStringLiteral("这是一个文件夹,不是文件") : QStringLiteral("这不是普通文件(可能是管道或设备)");
    }
    // Reads of a regular file never wait; the flag only mattered for the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QStringLiteral("无法打开文件");
    }
    return QString();
}

/// True when `path` names a regular file (following links), found without
/// opening it.
inline bool isRegularFile(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace platform
