// The file behind an archive that is written: libzip writes a new archive
// into a temporary file and puts it in the place of the old one. Its own
// temporary file is "<workbook>.XXXXXX", a name a user's file may have too,
// so a killed export would leave up to the whole workbook's size behind
// that nobody can safely tell from the user's files. The archive is
// therefore written through a source of our own whose temporary file is
// ".<workbook>.XXXXXX.qbank-part", locked for as long as it is written.

#include "zipxml/partfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <utility>

namespace zipxml {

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
        partPath =
            QFile::encodeName(info.path() + QStringLiteral("/.") + stem + QLatin1Char('.') + random + kPartSuffix);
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

// The libzip source of an archive that is written: reads the archive at
// `path`, writes its replacement into a part file. libzip owns it and frees
// it with ZIP_SOURCE_FREE.
class PartFileSource {
public:
    explicit PartFileSource(const QString& file);
    ~PartFileSource();
    PartFileSource(const PartFileSource&) = delete;
    PartFileSource& operator=(const PartFileSource&) = delete;

    /// libzip's callback: carries out `command` on the source `state`.
    static zip_int64_t run(void* state, void* data, zip_uint64_t len, zip_source_cmd_t command);

private:
    zip_int64_t fail(int code, int system = 0);
    void discardPart();

    zip_int64_t stat(void* data, zip_uint64_t len);
    zip_int64_t open();
    zip_int64_t read(void* data, zip_uint64_t len);
    zip_int64_t close();
    zip_int64_t seek(void* data, zip_uint64_t len);
    zip_int64_t tell(FILE* file);
    zip_int64_t beginWrite();
    zip_int64_t write(const void* data, zip_uint64_t len);
    zip_int64_t seekWrite(void* data, zip_uint64_t len);
    zip_int64_t commitWrite();
    zip_int64_t removeArchive();

    QByteArray m_path;
    FILE* m_in = nullptr;
    zip_uint64_t m_inSize = 0;
    FILE* m_out = nullptr;
    QByteArray m_partPath;
    zip_error_t m_error;
};

PartFileSource::PartFileSource(const QString& file) : m_path(QFile::encodeName(file)) { zip_error_init(&m_error); }

PartFileSource::~PartFileSource() {
    if (m_in) std::fclose(m_in);
    discardPart();
    zip_error_fini(&m_error);
}

zip_int64_t PartFileSource::run(void* state, void* data, zip_uint64_t len, zip_source_cmd_t command) {
    auto* s = static_cast<PartFileSource*>(state);
    switch (command) {
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_WRITABLE;
        case ZIP_SOURCE_STAT:
            return s->stat(data, len);
        case ZIP_SOURCE_OPEN:
            return s->open();
        case ZIP_SOURCE_READ:
            return s->read(data, len);
        case ZIP_SOURCE_CLOSE:
            return s->close();
        case ZIP_SOURCE_SEEK:
            return s->seek(data, len);
        case ZIP_SOURCE_TELL:
            return s->tell(s->m_in);
        case ZIP_SOURCE_BEGIN_WRITE:
            return s->beginWrite();
        case ZIP_SOURCE_WRITE:
            return s->write(data, len);
        case ZIP_SOURCE_SEEK_WRITE:
            return s->seekWrite(data, len);
        case ZIP_SOURCE_TELL_WRITE:
            return s->tell(s->m_out);
        case ZIP_SOURCE_COMMIT_WRITE:
            return s->commitWrite();
        case ZIP_SOURCE_ROLLBACK_WRITE:
            s->discardPart();
            return 0;
        case ZIP_SOURCE_REMOVE:
            return s->removeArchive();
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&s->m_error, data, len);
        case ZIP_SOURCE_FREE:
            delete s;
            return 0;
        default:
            return s->fail(ZIP_ER_OPNOTSUPP);
    }
}

zip_int64_t PartFileSource::fail(int code, int system) {
    zip_error_set(&m_error, code, system);
    return -1;
}

void PartFileSource::discardPart() {
    if (!m_out) return;
    ::unlink(m_partPath.constData());
    std::fclose(m_out);
    m_out = nullptr;
}

zip_int64_t PartFileSource::stat(void* data, zip_uint64_t len) {
    auto* st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &m_error);
    if (!st) return -1;
    struct stat sb {};
    // ZIP_ER_READ with ENOENT is how libzip learns that a file to create is missing.
    if (::stat(m_path.constData(), &sb) != 0) return fail(ZIP_ER_READ, errno);
    zip_stat_init(st);
    st->size = zip_uint64_t(sb.st_size);
    st->mtime = sb.st_mtime;
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_MTIME;
    return zip_int64_t(sizeof(zip_stat_t));
}

zip_int64_t PartFileSource::open() {
    if (m_in) std::fclose(m_in);
    m_in = std::fopen(m_path.constData(), "rbe");
    if (!m_in) return fail(ZIP_ER_OPEN, errno);
    struct stat sb {};
    if (::fstat(::fileno(m_in), &sb) != 0) return fail(ZIP_ER_OPEN, errno);
    m_inSize = zip_uint64_t(sb.st_size);
    return 0;
}

zip_int64_t PartFileSource::read(void* data, zip_uint64_t len) {
    const std::size_t n = std::fread(data, 1, std::size_t(len), m_in);
    if (n < len && std::ferror(m_in)) return fail(ZIP_ER_READ, errno);
    return zip_int64_t(n);
}

zip_int64_t PartFileSource::close() {
    if (m_in) std::fclose(m_in);
    m_in = nullptr;
    return 0;
}

zip_int64_t PartFileSource::seek(void* data, zip_uint64_t len) {
    const off_t now = ::ftello(m_in);
    if (now < 0) return fail(ZIP_ER_SEEK, errno);
    const zip_int64_t at = zip_source_seek_compute_offset(zip_uint64_t(now), m_inSize, data, len, &m_error);
    if (at < 0) return -1;
    if (::fseeko(m_in, off_t(at), SEEK_SET) != 0) return fail(ZIP_ER_SEEK, errno);
    return 0;
}

zip_int64_t PartFileSource::tell(FILE* file) {
    const off_t at = ::ftello(file);
    return at < 0 ? fail(ZIP_ER_TELL, errno) : zip_int64_t(at);
}

zip_int64_t PartFileSource::beginWrite() {
    discardPart();
    const int fd = createPart(m_path, m_partPath);
    if (fd < 0) return fail(ZIP_ER_TMPOPEN, errno);
    m_out = ::fdopen(fd, "r+b");
    if (!m_out) {
        const int e = errno;
        ::unlink(m_partPath.constData());
        ::close(fd);
        return fail(ZIP_ER_TMPOPEN, e);
    }
    return 0;
}

zip_int64_t PartFileSource::write(const void* data, zip_uint64_t len) {
    const std::size_t n = std::fwrite(data, 1, std::size_t(len), m_out);
    if (n != len) return fail(ZIP_ER_WRITE, errno);
    return zip_int64_t(n);
}

zip_int64_t PartFileSource::seekWrite(void* data, zip_uint64_t len) {
    auto* args = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, len, &m_error);
    if (!args) return -1;
    if (::fseeko(m_out, off_t(args->offset), args->whence) != 0) return fail(ZIP_ER_SEEK, errno);
    return 0;
}

zip_int64_t PartFileSource::commitWrite() {
    // Renamed while still open, hence locked: at no moment is it a part
    // file that another export could take for a leftover.
    if (std::fflush(m_out) != 0) {
        const int e = errno;
        discardPart();
        return fail(ZIP_ER_WRITE, e);
    }
    if (std::rename(m_partPath.constData(), m_path.constData()) != 0) {
        const int e = errno;
        discardPart();
        return fail(ZIP_ER_RENAME, e);
    }
    const int closed = std::fclose(std::exchange(m_out, nullptr));
    if (closed != 0) return fail(ZIP_ER_WRITE, errno);
    return 0;
}

zip_int64_t PartFileSource::removeArchive() {
    if (::unlink(m_path.constData()) != 0) return fail(ZIP_ER_REMOVE, errno);
    return 0;
}

}  // namespace

zip_t* openForWriting(const QString& path, int flags, int* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    auto* state = new PartFileSource(path);
    zip_source_t* source = zip_source_function_create(PartFileSource::run, state, &ze);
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
                remove = std::time(nullptr) - opened.st_mtime > kUnlockedAge;
        }
        if (remove) ::unlink(path.constData());
        ::close(fd);
    }
}

}  // namespace zipxml
