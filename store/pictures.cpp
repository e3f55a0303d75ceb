/*
 * Carries pictures from a local folder to a server's two tables and back into a local cache.
 * picturePlace() splits a stored path into bank and name; the files table leads from these to a
 * SHA-256, and the contents table from the hash to the bytes. On the way in, storeRowPictures()
 * asks present() once and hands each file to put(), which writes content before mapping. On the
 * way out, PictureCache::file() goes through hash() and content() and checks the bytes against the
 * hash.
 */
#include "store/pictures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include "store/database.h"
#include "store/dialect.h"
#include "store/paths.h"

namespace store {

namespace server {

const QStringList& pictureSignatures() {
    // Lower-case hex, two digits to a byte: pictureStatements() compares the first size() / 2
    // bytes, so 424d tests two bytes.
    static const QStringList signatures{
        QStringLiteral("ffd8ff"),            // JPEG
        QStringLiteral("89504e470d0a1a0a"),  // PNG
        QStringLiteral("424d"),              // BMP
        QStringLiteral("474946383761"),
        QStringLiteral("474946383961"),  // GIF87a, GIF89a
    };
    return signatures;
}

}  // namespace server

namespace {

QString schemaTable(const char* table) {
    return QLatin1String(server::kPictureSchema) + QLatin1Char('.') + QLatin1String(table);
}

QString sizeText(qint64 bytes) { return QStringLiteral("%1 MB").arg(double(bytes) / (1024 * 1024), 0, 'f', 1); }

}  // namespace

std::optional<QString> serverPictureProblem(const QByteArray& data) {
    if (data.isEmpty()) return QStringLiteral("图片文件是空的");
    if (data.size() > kMaxServerPictureBytes)
        return QStringLiteral("图片有 %1,服务器上的图片最大 %2")
            .arg(sizeText(data.size()), sizeText(kMaxServerPictureBytes));
    for (const QString& hex : server::pictureSignatures()) {
        if (data.startsWith(QByteArray::fromHex(hex.toLatin1()))) return std::nullopt;
    }
    return QStringLiteral("文件不是 JPEG、PNG、BMP 或 GIF 图片");
}

// Must give the same lower-case hex as encode(sha256(data), 'hex') in the hash_of_data check, or
// the server refuses the insert.
QString pictureHash(const QByteArray& data) {
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

// For example, bank\sub\1.png gives the bank "bank" and the name "sub/1.png"; bank/ has one part
// only and gives nothing.
std::optional<PicturePlace> picturePlace(const QString& stored) {
    QString path = stored.trimmed();
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // The colon test catches drive paths such as C:x.png, which isAbsolutePath() does not count as
    // absolute.
    if (path.isEmpty() || QDir::isAbsolutePath(path) || path.startsWith(QLatin1Char('/')) ||
        (path.size() > 1 && path[1] == QLatin1Char(':')))
        return std::nullopt;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.size() < 2) return std::nullopt;
    for (const QString& part : parts) {
        // Refused wherever it stands, even where the path would end inside the folder, as in
        // b/x/../1.png; the picture_path check holds the same rule.
        if (part == u".." || part == u".") return std::nullopt;
    }
    const QString bank = parts.takeFirst();
    return PicturePlace{bank, parts.join(QLatin1Char('/'))};
}

bool ServerPictures::present() const {
    // to_regclass() gives NULL for a missing table, where naming it in a query would raise an
    // error.
    Statement st = m_db.prepare(QStringLiteral("SELECT pg_catalog.to_regclass(?) IS NOT NULL"));
    st.bind(1, schemaTable("files"));
    return st.step() && st.text(0) == u"t";
}

void ServerPictures::put(const QString& bank, const QString& name, const QByteArray& data) const {
    if (const auto problem = serverPictureProblem(data))
        throw DbError(QStringLiteral("图片“%1\\%2”不能保存到服务器:%3。").arg(bank, name, *problem));
    const QString hash = pictureHash(data);
    Statement known = m_db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE hash = ?").arg(schemaTable("contents")));
    known.bind(1, hash);
    if (!known.step()) {
        // Another connection may insert the same content after the lookup; ON CONFLICT then keeps
        // its row. The bytes travel as base64 because they are bound as text.
        Statement insert =
            m_db.prepare(QStringLiteral("INSERT INTO %1 (hash, data) VALUES (?, pg_catalog.decode(?, 'base64')) "
                                        "ON CONFLICT (hash) DO NOTHING")
                             .arg(schemaTable("contents")));
        insert.bind(1, hash);
        insert.bind(2, QString::fromLatin1(data.toBase64()));
        insert.run();
    }
    // Comes after the content, which files.hash references. For a name already mapped only the
    // hash changes; the former content keeps its row.
    Statement map = m_db.prepare(QStringLiteral("INSERT INTO %1 (bank, name, hash) VALUES (?, ?, ?) "
                                                "ON CONFLICT (bank, name) DO UPDATE SET hash = EXCLUDED.hash")
                                     .arg(schemaTable("files")));
    map.bind(1, bank);
    map.bind(2, name);
    map.bind(3, hash);
    map.run();
}

std::optional<QString> ServerPictures::hash(const QString& bank, const QString& name) const {
    Statement st =
        m_db.prepare(QStringLiteral("SELECT hash FROM %1 WHERE bank = ? AND name = ?").arg(schemaTable("files")));
    st.bind(1, bank);
    st.bind(2, name);
    if (!st.step()) return std::nullopt;
    return st.text(0);
}

std::optional<QByteArray> ServerPictures::content(const QString& hash) const {
    Statement st = m_db.prepare(
        QStringLiteral("SELECT pg_catalog.encode(data, 'base64') FROM %1 WHERE hash = ?").arg(schemaTable("contents")));
    st.bind(1, hash);
    if (!st.step()) return std::nullopt;
    // encode() breaks its base64 into lines; fromBase64() by default skips the line breaks.
    return QByteArray::fromBase64(st.utf8(0).toByteArray());
}

QStringList ServerPictures::names(const QString& bank) const {
    Statement st = m_db.prepare(
        QStringLiteral("SELECT name FROM %1 WHERE bank = ? ORDER BY name COLLATE \"C\"").arg(schemaTable("files")));
    st.bind(1, bank);
    QStringList names;
    while (st.step()) names << st.text(0);
    return names;
}

void ServerPictures::renameBank(const QString& from, const QString& to) const {
    // Moves mapping rows only. (bank, name) is the primary key, so a name that both banks hold
    // makes the whole update fail.
    Statement st = m_db.prepare(QStringLiteral("UPDATE %1 SET bank = ? WHERE bank = ?").arg(schemaTable("files")));
    st.bind(1, to);
    st.bind(2, from);
    st.run();
}

void ServerPictures::dropBank(const QString& bank) const {
    Statement st = m_db.prepare(QStringLiteral("DELETE FROM %1 WHERE bank = ?").arg(schemaTable("files")));
    st.bind(1, bank);
    st.run();
}

void storeRowPictures(Database& db, const QStringList& stored) {
    if (!db.dialect().isServer() || db.pictureFolder().isEmpty()) return;
    const ServerPictures pictures(db);
    bool checked = false;
    for (const QString& value : stored) {
        const auto place = picturePlace(value);
        if (!place) continue;
        const QString path = resolvePicturePath(db.pictureFolder(), value);
        const QFileInfo info(path);
        if (!info.isFile()) continue;
        // Asked at the first file found, so rows without pictures cost no query; later files skip
        // it.
        if (!checked && !pictures.present()) return;
        checked = true;
        // The size comes from the file system, so an oversized file is not read into memory. The
        // dummy array guarantees a message to dereference.
        if (info.size() > kMaxServerPictureBytes)
            throw DbError(QStringLiteral("图片“%1”不能保存到服务器:%2。")
                              .arg(value, *serverPictureProblem(QByteArray(kMaxServerPictureBytes + 1, '\0'))));
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw DbError(
                QStringLiteral("无法读取图片文件 %1(%2)").arg(QDir::toNativeSeparators(path), file.errorString()));
        pictures.put(place->bank, place->name, file.readAll());
    }
}

QString defaultPictureCache() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        .filePath(QStringLiteral("qbank/pictures"));
}

QString PictureCache::file(const QString& stored) const {
    const auto place = picturePlace(stored);
    if (!place) return QString();
    const ServerPictures pictures(m_db);
    const auto hash = pictures.hash(place->bank, place->name);
    if (!hash) return QString();
    // The extension helps a viewer; the content decides the format.
    QString ext = QFileInfo(place->name).suffix().toLower();
    // 1.PNG is cached as the hash plus .png, 1.txt as the bare hash.
    if (!QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("bmp"),
                     QStringLiteral("gif")}
             .contains(ext))
        ext.clear();
    const QString path = QDir(m_folder).filePath(*hash + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    {
        // The enclosing block closes this file before QSaveFile replaces it, which Windows refuses
        // while it is open.
        QFile cached(path);
        if (cached.open(QIODevice::ReadOnly) && pictureHash(cached.readAll()) == *hash) return path;
    }
    const auto data = pictures.content(*hash);
    if (!data || pictureHash(*data) != *hash) return QString();
    if (!QDir().mkpath(m_folder))
        throw DbError(QStringLiteral("无法建立图片缓存文件夹 %1").arg(QDir::toNativeSeparators(m_folder)));
    // Written beside the target and renamed by commit(), so a failed write leaves no partial
    // picture under the final name.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(*data) != data->size() || !out.commit())
        throw DbError(QStringLiteral("无法写入图片缓存 %1(%2)").arg(QDir::toNativeSeparators(path), out.errorString()));
    return path;
}

}  // namespace store
