#include "zipxml/archive.h"

#include <zip.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "zipxml/partfile.h"

namespace zipxml {

namespace {

QString entryTooLarge(const Wording& words, const QString& path, const std::string& name) {
    return QStringLiteral("%1“%2”中的“%3”解压后过大,已拒绝读取(文件可能已损坏或为恶意文件)")
        .arg(QString::fromUtf8(words.document), displayName(path), QString::fromStdString(name));
}

// The reason for libzip's error `code`.
QString zipReason(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    QString why = QString::fromLocal8Bit(zip_error_strerror(&error));
    zip_error_fini(&error);
    return why;
}

zip_t* openExisting(const QString& path, Zip::Mode mode, const Wording& words) {
    int error = 0;
    const QByteArray name = QFile::encodeName(path);
    zip_t* zip = mode == Zip::Mode::Update ? openForWriting(path, ZIP_CHECKCONS, &error)
                                           : zip_open(name.constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (zip) return zip;
    switch (error) {
        case ZIP_ER_NOENT:
            throw fileMissing(path);
        case ZIP_ER_NOZIP:
        case ZIP_ER_INCONS:
        case ZIP_ER_COMPNOTSUPP:
        case ZIP_ER_ENCRNOTSUPP:
            throw damaged(words, path);
        default:
            throw Error(QStringLiteral("无法打开%1“%2”:%3")
                            .arg(QString::fromUtf8(words.document), displayName(path), zipReason(error)));
    }
}

zip_t* create(const QString& path, Zip::Mode mode, const Wording& words) {
    const bool replace = mode == Zip::Mode::Replace;
    if (!replace && QFileInfo::exists(path)) throw Error(QStringLiteral("文件“%1”已存在").arg(path));
    int error = 0;
    zip_t* zip = openForWriting(path, ZIP_CREATE | (replace ? ZIP_TRUNCATE : ZIP_EXCL), &error);
    if (!zip) throw Error(QStringLiteral("无法创建%1“%2”").arg(QString::fromUtf8(words.document), path));
    return zip;
}

}  // namespace

Zip::Zip(const QString& path, Mode mode, const Wording& words)
    : m_words(&words),
      m_zip(mode == Mode::Create || mode == Mode::Replace ? create(path, mode, words)
                                                          : openExisting(path, mode, words)),
      m_path(path),
      m_mode(mode) {}

Zip::~Zip() {
    if (m_zip) zip_discard(m_zip);
}

std::optional<std::uint64_t> Zip::find(const std::string& name) const {
    zip_int64_t index = zip_name_locate(m_zip, name.c_str(), ZIP_FL_NOCASE | ZIP_FL_ENC_GUESS);
    if (index < 0) return std::nullopt;
    return std::uint64_t(index);
}

std::string Zip::readAll(std::uint64_t index, std::int64_t limit) const {
    ZipStream stream(*this, index, limit);
    std::string out;
    out.reserve(std::size_t(std::min<std::int64_t>(stream.unpackedSize(), limit)));
    char buffer[65536];
    for (;;) {
        std::size_t n = stream.read(buffer, sizeof buffer);
        if (n == 0) break;
        out.append(buffer, n);
    }
    return out;
}

void Zip::add(const char* name, std::string_view data) {
    zip_source_t* src = zip_source_buffer(m_zip, data.data(), data.size(), 0);
    if (!src || zip_file_add(m_zip, name, src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
        if (src) zip_source_free(src);
        failToWrite();
    }
}

void Zip::replace(std::uint64_t index, std::string_view data) {
    zip_source_t* src = zip_source_buffer(m_zip, data.data(), data.size(), 0);
    if (!src || zip_file_replace(m_zip, index, src, 0) != 0) {
        if (src) zip_source_free(src);
        failToWrite();
    }
}

void Zip::replaceWithFile(std::uint64_t index, std::FILE* file) {
    zip_source_t* src = file ? zip_source_filep(m_zip, file, 0, -1) : nullptr;
    if (!src) {
        if (file) std::fclose(file);
        failToWrite();
    }
    const char* stored = zip_get_name(m_zip, index, ZIP_FL_ENC_RAW);
    const std::string name = stored ? stored : std::string();
    // Added anew rather than replaced: libzip honours the compression level
    // only for a new entry, and a worksheet is large text where the fastest
    // level saves most of the time for a little more size.
    zip_int64_t added = -1;
    if (stored && zip_delete(m_zip, index) == 0) added = zip_file_add(m_zip, name.c_str(), src, 0);
    if (added < 0) {
        zip_source_free(src);
        failToWrite();
    }
    zip_set_file_compression(m_zip, zip_uint64_t(added), ZIP_CM_DEFLATE, 1);
}

void Zip::remove(std::uint64_t index) {
    if (zip_delete(m_zip, index) != 0) failToWrite();
}

void Zip::commit() {
    if (zip_close(m_zip) != 0) {
        QString why = QString::fromLocal8Bit(zip_strerror(m_zip));
        zip_discard(m_zip);
        m_zip = nullptr;
        if (m_mode == Mode::Create || m_mode == Mode::Replace)
            throw Error(QStringLiteral("无法创建%1“%2”:%3").arg(QString::fromUtf8(m_words->document), m_path, why));
        throw cannotWrite(*m_words, m_path, why);
    }
    m_zip = nullptr;
}

void Zip::failToWrite() const { throw cannotWrite(*m_words, m_path, QString::fromLocal8Bit(zip_strerror(m_zip))); }

ZipStream::ZipStream(const Zip& zip, std::uint64_t index, std::int64_t limit)
    : m_limit(limit), m_words(&zip.wording()) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(zip.handle(), index, 0, &st) != 0) throw damaged(*m_words, zip.path());
    m_name = st.name ? st.name : "";
    if ((st.valid & ZIP_STAT_SIZE) && std::int64_t(st.size) > limit)
        throw Error(entryTooLarge(*m_words, zip.path(), m_name));
    m_declared = (st.valid & ZIP_STAT_SIZE) ? std::int64_t(st.size) : 0;
    m_file = zip_fopen_index(zip.handle(), index, 0);
    if (!m_file) throw damaged(*m_words, zip.path(), QString::fromLocal8Bit(zip_strerror(zip.handle())));
    m_path = zip.path();
}

ZipStream::~ZipStream() { close(); }

void ZipStream::close() {
    if (m_file) zip_fclose(m_file);
    m_file = nullptr;
}

std::size_t ZipStream::read(char* buffer, std::size_t max) {
    if (!m_file) return 0;
    zip_int64_t n = zip_fread(m_file, buffer, max);
    if (n < 0) throw damaged(*m_words, m_path, QString::fromLocal8Bit(zip_file_strerror(m_file)));
    m_read += n;
    if (m_read > m_limit) throw Error(entryTooLarge(*m_words, m_path, m_name));
    return std::size_t(n);
}

}  // namespace zipxml
