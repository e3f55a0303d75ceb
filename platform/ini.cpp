#include "platform/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace platform {

namespace {

std::optional<QString> sectionName(const QString& line) {
    const QString t = line.trimmed();
    if (!t.startsWith(QLatin1Char('['))) return std::nullopt;
    const int close = t.indexOf(QLatin1Char(']'));
    if (close < 0) return std::nullopt;
    return t.mid(1, close - 1).trimmed();
}

bool isComment(const QString& line) {
    const QString t = line.trimmed();
    return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

bool sameName(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

/// A system error in words a user can act on, with the system's own text.
QString systemError(int err) {
    QString text;
    switch (err) {
        case ENOSPC:
            text = QStringLiteral("磁盘已满");
            break;
        case EDQUOT:
            text = QStringLiteral("磁盘配额已用完");
            break;
        case EFBIG:
            text = QStringLiteral("文件大小超出了系统的限制");
            break;
        case EACCES:
        case EPERM:
            text = QStringLiteral("没有权限");
            break;
        case EROFS:
            text = QStringLiteral("磁盘是只读的");
            break;
        case ENOENT:
            text = QStringLiteral("文件或所在的文件夹不存在");
            break;
        case ENOTDIR:
            text = QStringLiteral("路径中有一段不是文件夹");
            break;
        case ELOOP:
            text = QStringLiteral("链接层数过多");
            break;
        case ENAMETOOLONG:
            text = QStringLiteral("路径过长");
            break;
        case EIO:
            text = QStringLiteral("磁盘读写出错");
            break;
        default:
            text = QStringLiteral("系统错误");
            break;
    }
    return text + QLatin1Char('(') + QString::fromLocal8Bit(std::strerror(err)) + QLatin1Char(')');
}

/// Why a node that is not a regular file cannot be the settings file.
QString notRegular(mode_t mode) {
    QString what;
    if (S_ISDIR(mode))
        what = QStringLiteral("是文件夹,");
    else if (S_ISFIFO(mode))
        what = QStringLiteral("是管道,");
    else if (S_ISCHR(mode) || S_ISBLK(mode))
        what = QStringLiteral("是设备,");
    else if (S_ISSOCK(mode))
        what = QStringLiteral("是套接字,");
    return what + QStringLiteral("不是普通文件");
}

/// The lines of a text: LF, CR LF and CR alone all end a line. A final line
/// break leaves no empty line of its own.
QStringList splitLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r')) continue;
        lines << text.mid(start, i - start);
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        start = i + 1;
    }
    if (start < text.size()) lines << text.mid(start);
    return lines;
}

/// Writes all of `bytes` to `fd`; 0 or the error number.
int writeAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return EIO;
        done += n;
    }
    return 0;
}

/// Replaces the regular file `target` (or creates it, when `old` is null)
/// with `bytes`: a new file in the same folder, written, checked and synced,
/// then renamed over the target. The old file is untouched on failure.
QString replaceFile(const QByteArray& target, const QByteArray& bytes, const struct stat* old) {
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : target.left(slash);
    const QByteArray base = target.mid(slash + 1);

    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + base + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return systemError(errno);
    }
    if (fd < 0) return systemError(EEXIST);

    QString error;
    auto fail = [&](const QString& why) {
        error = why;
        if (fd >= 0) ::close(fd);
        fd = -1;
        ::unlink(temp.constData());
    };
    if (old) {
        // The new file takes over the old one's permissions and group (a
        // settings file of a lab's shared folder stays writable by the
        // group) and, when we may, its owner (one given to a student stays
        // theirs).
        if (::fchown(fd, ::geteuid() == 0 ? old->st_uid : uid_t(-1), old->st_gid) != 0) {
            // Keeping our own ownership is no reason to fail.
        }
        ::fchmod(fd, old->st_mode & 07777);
    }
    if (const int err = writeAll(fd, bytes)) {
        fail(systemError(err));
        return error;
    }
    if (::fsync(fd) != 0) {
        fail(systemError(errno));
        return error;
    }
    struct stat written {};
    if (::fstat(fd, &written) != 0 || written.st_size != bytes.size()) {
        fail(
            QStringLiteral("写入的大小不对(应为 %1 字节,实为 %2 字节)").arg(bytes.size()).arg(qint64(written.st_size)));
        return error;
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        fail(systemError(errno));
        return error;
    }
    // The target must still be a regular file (or still be missing) at the
    // moment it is replaced.
    struct stat now {};
    if (::lstat(target.constData(), &now) == 0 && !S_ISREG(now.st_mode)) {
        fail(notRegular(now.st_mode));
        return error;
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        fail(systemError(errno));
        return error;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return QString();
}

}  // namespace

QString IniFile::decode(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder utf16(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
                             QStringDecoder::Flag::Stateless);
        QString text = utf16.decode(QByteArrayView(bytes).sliced(2));
        // Half of a surrogate pair is damage, as invalid UTF-8 is: it reads as
        // U+FFFD, which a save can write back.
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
                ++i;
            else if (text[i].isSurrogate())
                text[i] = QChar::ReplacementCharacter;
        }
        return text;
    }
    QByteArray data = bytes;
    if (data.startsWith("\xEF\xBB\xBF")) data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (!utf8.hasError()) return text;
    QStringDecoder gb("GB18030");
    if (gb.isValid()) {
        QString gbText = gb.decode(data);
        if (!gb.hasError()) return gbText;
    }
    return text;  // neither decodes cleanly: keep UTF-8 with replacement characters
}

IniFile::IniFile(const QString& path) : m_path(path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        if (errno != ENOENT) {
            m_existed = true;
            m_readError = systemError(errno);
        }
        return;
    }
    m_existed = true;
    // Look before opening: opening a FIFO waits for a writer, opening a
    // device may do anything.
    if (::stat(name.constData(), &st) != 0) {
        m_readError = errno == ENOENT ? QStringLiteral("是指向不存在的文件的链接") : systemError(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        m_readError = notRegular(st.st_mode);
        return;
    }
    if (st.st_size > kMaxFileBytes) {
        m_readError = QStringLiteral("文件过大");
        return;
    }
    // Non-blocking, in case a FIFO took the file's place since the look.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        m_readError = systemError(errno);
        return;
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        m_readError = notRegular(opened.st_mode);
        ::close(fd);
        return;
    }
    QByteArray bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            m_readError = systemError(errno);
            ::close(fd);
            return;
        }
        if (n == 0) break;
        bytes.append(buffer, n);
        if (bytes.size() > kMaxFileBytes) {
            m_readError = QStringLiteral("文件过大");
            ::close(fd);
            return;
        }
    }
    ::close(fd);
    m_lines = splitLines(decode(bytes));
}

int IniFile::sectionLine(const QString& section) const {
    for (int i = 0; i < m_lines.size(); ++i) {
        const auto name = sectionName(m_lines[i]);
        if (name && sameName(*name, section.trimmed())) return i;
    }
    return -1;
}

int IniFile::sectionEnd(int headerLine) const {
    int i = headerLine + 1;
    while (i < m_lines.size() && !sectionName(m_lines[i])) ++i;
    return i;
}

int IniFile::keyLine(int headerLine, const QString& key) const {
    const int end = sectionEnd(headerLine);
    for (int i = headerLine + 1; i < end; ++i) {
        const QString& line = m_lines[i];
        if (isComment(line)) continue;
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0) continue;
        if (sameName(line.left(eq).trimmed(), key.trimmed())) return i;
    }
    return -1;
}

QString IniFile::readString(const QString& section, const QString& key, const QString& defaultValue) const {
    const int header = sectionLine(section);
    if (header < 0) return defaultValue;
    const int line = keyLine(header, key);
    if (line < 0) return defaultValue;
    const QString& text = m_lines[line];
    return text.mid(text.indexOf(QLatin1Char('=')) + 1);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    bool ok = false;
    const int value = readString(section, key, QString()).trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    QString clean = value;
    clean.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString entry = key + QLatin1Char('=') + clean;

    const int header = sectionLine(section);
    if (header < 0) {
        m_lines << QLatin1Char('[') + section + QLatin1Char(']') << entry;
        return;
    }
    const int line = keyLine(header, key);
    if (line >= 0) {
        m_lines[line] = entry;
        return;
    }
    // Append after the section's last non-blank line, before blank lines that
    // separate it from the next section.
    int at = sectionEnd(header);
    while (at > header + 1 && m_lines[at - 1].trimmed().isEmpty()) --at;
    m_lines.insert(at, entry);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

QString IniFile::text() const {
    QString out;
    for (const QString& line : m_lines) out += line + QLatin1Char('\n');
    return out;
}

bool IniFile::save() {
    m_error.clear();
    QByteArray target = QFile::encodeName(m_path);
    struct stat st {};
    bool exists = false;
    if (::lstat(target.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode)) {
            // A link to a regular file: rewrite its target, keep the link.
            char resolved[PATH_MAX];
            if (!::realpath(target.constData(), resolved)) {
                m_error = errno == ENOENT ? QStringLiteral("是指向不存在的文件的链接") : systemError(errno);
                return false;
            }
            target = resolved;
            if (::stat(target.constData(), &st) != 0) {
                m_error = systemError(errno);
                return false;
            }
        }
        if (!S_ISREG(st.st_mode)) {
            m_error = notRegular(st.st_mode);
            return false;
        }
        // A file made read-only stays as it is, although the folder would
        // allow replacing it.
        if (::access(target.constData(), W_OK) != 0) {
            m_error = systemError(errno) + QStringLiteral(",原来的文件保持不变");
            return false;
        }
        exists = true;
    } else if (errno != ENOENT) {
        m_error = systemError(errno);
        return false;
    }
    const QString error = replaceFile(target, text().toUtf8(), exists ? &st : nullptr);
    if (!error.isEmpty()) {
        m_error = error + (exists ? QStringLiteral(",原来的文件保持不变") : QString());
        return false;
    }
    m_existed = true;
    m_readError.clear();
    return true;
}

}  // namespace platform
