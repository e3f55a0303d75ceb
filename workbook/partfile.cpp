// The file behind an archive that is written: libzip writes a new archive
// into a temporary file and puts it in the place of the old one. Its own
// temporary file is "<workbook>.XXXXXX", a name a user's file may have too,
// so a killed export would leave up to the whole workbook's size behind
// that nobody can safely tell from the user's files. The archive is
// therefore written through a source of our own whose temporary file is
// ".<workbook>.XXXXXX.qbank-part", locked for as long as it is written.

#include "workbook/package.h"
#include "workbook/workbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <zip.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace workbook::detail {

namespace {

const QString kPartSuffix = QStringLiteral(".qbank-part");
// Where a file system takes no locks, a part file counts as left behind
// once it has not been written for this long (an export writes without
// pause while its part file exists).
constexpr std::time_t kUnlockedAge = 600;

// A new file ".<name>.XXXXXX.qbank-part" beside `path`, locked; its
// descriptor, or -1 with errno set. An existing file's permissions carry
// over, as libzip's own temporary file does.
int createPart(const QByteArray& path, QByteArray& partPath) {
    const QFileInfo info(QFile::decodeName(path));
    struct stat original {};
    const bool exists = ::stat(path.constData(), &original) == 0;
    const mode_t mode = exists ? (original.st_mode & 07777) : 0666;
    static const char kChars[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QString stem = info.fileName();
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString random;
        for (int i = 0; i < 6; ++i) random += QLatin1Char(kChars[QRandomGenerator::global()->bounded(62)]);
        partPath = QFile::encodeName(info.path() + QStringLiteral("/.") + stem + QLatin1Char('.') + random + kPartSuffix);
        const int fd = ::open(partPath.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == ENAMETOOLONG && stem != QLatin1String("qbank")) stem = QStringLiteral("qbank");
            if (errno == EEXIST || errno == ENAMETOOLONG) continue;
            return -1;
        }
        if (exists) (void)::fchmod(fd, mode);
        // The lock tells another export that the file is in use. Should one
        // have removed it between the creation and the lock, start again.
        if (::flock(fd, LOCK_EX) == 0) {
            struct stat st {};
            if (::fstat(fd, &st) == 0 && st.st_nlink == 0) {
                ::close(fd);
                continue;
            }
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

struct FileSource {
    explicit FileSource(const QString& file) : path(QFile::encodeName(file)) { zip_error_init(&error); }
    ~FileSource() {
        if (in) std::fclose(in);
        discardPart();
        zip_error_fini(&error);
    }
    zip_int64_t fail(int code, int system = 0) {
        zip_error_set(&error, code, system);
        return -1;
    }
    void discardPart() {
        if (!out) return;
        ::unlink(partPath.constData());
        std::fclose(out);
        out = nullptr;
    }

    QByteArray path;
    FILE* in = nullptr;
    zip_uint64_t inSize = 0;
    FILE* out = nullptr;
    QByteArray partPath;
    zip_error_t error;
};

zip_int64_t fileSource(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    auto* s = static_cast<FileSource*>(state);
    switch (cmd) {
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
        auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &s->error);
        if (!st) return -1;
        struct stat sb {};
        // ZIP_ER_READ with ENOENT is how libzip learns that a file to create is missing.
        if (::stat(s->path.constData(), &sb) != 0) return s->fail(ZIP_ER_READ, errno);
        zip_stat_init(st);
        st->size = zip_uint64_t(sb.st_size);
        st->mtime = sb.st_mtime;
        st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
        return zip_int64_t(sizeof(zip_stat_t));
    }
    case ZIP_SOURCE_OPEN: {
        if (s->in) std::fclose(s->in);
        s->in = std::fopen(s->path.constData(), "rbe");
        if (!s->in) return s->fail(ZIP_ER_OPEN, errno);
        struct stat sb {};
        if (::fstat(::fileno(s->in), &sb) != 0) return s->fail(ZIP_ER_OPEN, errno);
        s->inSize = zip_uint64_t(sb.st_size);
        return 0;
    }
    case ZIP_SOURCE_READ: {
        const std::size_t n = std::fread(data, 1, std::size_t(len), s->in);
        if (n < len && std::ferror(s->in)) return s->fail(ZIP_ER_READ, errno);
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_CLOSE:
        if (s->in) std::fclose(s->in);
        s->in = nullptr;
        return 0;
    case ZIP_SOURCE_SEEK: {
        const off_t now = ::ftello(s->in);
        if (now < 0) return s->fail(ZIP_ER_SEEK, errno);
        const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(now), s->inSize, data, len, &s->error);
        if (at < 0) return -1;
        if (::fseeko(s->in, off_t(at), SEEK_SET) != 0) return s->fail(ZIP_ER_SEEK, errno);
        return 0;
    }
    case ZIP_SOURCE_TELL: {
        const off_t at = ::ftello(s->in);
        return at < 0 ? s->fail(ZIP_ER_TELL, errno) : zip_int64_t(at);
    }
    case ZIP_SOURCE_BEGIN_WRITE: {
        s->discardPart();
        const int fd = createPart(s->path, s->partPath);
        if (fd < 0) return s->fail(ZIP_ER_TMPOPEN, errno);
        s->out = ::fdopen(fd, "r+b");
        if (!s->out) {
            const int e = errno;
            ::unlink(s->partPath.constData());
            ::close(fd);
            return s->fail(ZIP_ER_TMPOPEN, e);
        }
        return 0;
    }
    case ZIP_SOURCE_WRITE: {
        const std::size_t n = std::fwrite(data, 1, std::size_t(len), s->out);
        if (n != len) return s->fail(ZIP_ER_WRITE, errno);
        return zip_int64_t(n);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
        auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &s->error);
        if (!args) return -1;
        if (::fseeko(s->out, off_t(args->offset), args->whence) != 0) return s->fail(ZIP_ER_SEEK, errno);
        return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
        const off_t at = ::ftello(s->out);
        return at < 0 ? s->fail(ZIP_ER_TELL, errno) : zip_int64_t(at);
    }
    case ZIP_SOURCE_COMMIT_WRITE: {
        // Renamed while still open, hence locked: at no moment is it a part
        // file that another export could take for a leftover.
        if (std::fflush(s->out) != 0) {
            const int e = errno;
            s->discardPart();
            return s->fail(ZIP_ER_WRITE, e);
        }
        if (std::rename(s->partPath.constData(), s->path.constData()) != 0) {
            const int e = errno;
            s->discardPart();
            return s->fail(ZIP_ER_RENAME, e);
        }
        const int closed = std::fclose(std::exchange(s->out, nullptr));
        if (closed != 0) return s->fail(ZIP_ER_WRITE, errno);
        return 0;
    }
    case ZIP_SOURCE_ROLLBACK_WRITE:
        s->discardPart();
        return 0;
    case ZIP_SOURCE_REMOVE:
        if (::unlink(s->path.constData()) != 0) return s->fail(ZIP_ER_REMOVE, errno);
        return 0;
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, len);
    case ZIP_SOURCE_FREE:
        delete s;
        return 0;
    default:
        return s->fail(ZIP_ER_OPNOTSUPP);
    }
}

}  // namespace

zip_t* openForWriting(const QString& path, int flags, int* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    auto* state = new FileSource(path);
    zip_source_t* source = zip_source_function_create(fileSource, state, &ze);
    if (!source) {
        delete state;
        *error = zip_error_code_zip(&ze);
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_t* zip = zip_open_from_source(source, flags, &ze);
    if (!zip) {
        zip_source_free(source);  // frees the state
        *error = zip_error_code_zip(&ze);
    }
    zip_error_fini(&ze);
    return zip;
}

}  // namespace workbook::detail

namespace workbook {

void removeLeftovers(const QString& folder) {
    static const QRegularExpression pattern(QStringLiteral("^\\..*\\.[A-Za-z0-9]{6}\\.qbank-part$"));
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!pattern.match(name).hasMatch()) continue;
        const QByteArray path = QFile::encodeName(dir.filePath(name));
        struct stat named {};
        if (::lstat(path.constData(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_uid != ::geteuid()) continue;
        const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct stat opened {};
        bool remove = false;
        if (::fstat(fd, &opened) == 0 && opened.st_ino == named.st_ino && opened.st_dev == named.st_dev) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                remove = true;  // no export holds it
            else if (errno != EWOULDBLOCK)
                remove = std::time(nullptr) - opened.st_mtime > detail::kUnlockedAge;
        }
        if (remove) ::unlink(path.constData());
        ::close(fd);
    }
}

}  // namespace workbook
