#pragma once

// The pictures of the banks on a classroom server: stored once per content
// (by the SHA-256 of their bytes) in a schema of their own that the
// catalogue never lists, with a mapping from a bank's picture folder and a
// file name in it to the content. The 图片 column keeps its relative path
// (bank\ID.ext) on both engines; the programs find the picture a path names
// on the server through a cache of files in the user's cache folder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace store {

class Database;

namespace server {
/// The schema of the pictures: the contents and the mapping. Never listed
/// by the catalogue; read by both group roles, written by teachers only.
inline constexpr char kPictureSchema[] = "qbank_pictures";
/// The statements that lay out kPictureSchema (part of setupStatements();
/// running them again changes nothing).
QStringList pictureStatements();
/// The first bytes of the formats a stored picture may have (JPEG, PNG, BMP,
/// GIF), as hex digits: checked by serverPictureProblem() and by the server.
const QStringList& pictureSignatures();
}  // namespace server

/// The largest picture the server takes, in bytes.
inline constexpr qint64 kMaxServerPictureBytes = 32 * 1024 * 1024;

/// Why `data` cannot be stored as a picture on the server, for the user, or
/// nothing: empty, larger than kMaxServerPictureBytes, or not a JPEG, PNG,
/// BMP or GIF by its first bytes (the formats the picture boxes show). The
/// server checks the same on its side (pictureStatements()).
std::optional<QString> serverPictureProblem(const QByteArray& data);

/// The name the server stores `data` under: its SHA-256 as 64 lower-case
/// hex digits.
QString pictureHash(const QByteArray& data);

/// Where a stored 图片 value lies: the picture folder of a bank (its first
/// part) and the file's path inside it ("/" between folders).
struct PicturePlace {
    QString bank;
    QString name;
    bool operator==(const PicturePlace&) const = default;
};
/// The place of `stored` ("\" and "/" both separate), or nothing for an
/// absolute path, a path without a folder and a file, and one that steps
/// out of its folder ("..").
std::optional<PicturePlace> picturePlace(const QString& stored);

/// The pictures on a server: a view on the connection, cheap to make. Every
/// operation throws DbError; on a file database there are none (use only
/// where Dialect::isServer()).
class ServerPictures {
public:
    explicit ServerPictures(Database& db) : m_db(db) {}

    /// True when the server is laid out for pictures (a server set up by an
    /// earlier version has no picture tables until its setup runs again:
    /// then rows keep their paths and no picture is sent).
    bool present() const;

    /// Stores `data` as the picture `name` of `bank`'s folder, replacing the
    /// one stored there before; the content is sent only when the server
    /// does not hold it yet. Runs in the caller's transaction, if any.
    /// Throws DbError with serverPictureProblem()'s message for data that
    /// is no picture.
    void put(const QString& bank, const QString& name, const QByteArray& data) const;
    /// The hash of the picture `name` of `bank`, or nothing.
    std::optional<QString> hash(const QString& bank, const QString& name) const;
    /// The content stored under `hash`, or nothing.
    std::optional<QByteArray> content(const QString& hash) const;
    /// The names of `bank`'s pictures, sorted.
    QStringList names(const QString& bank) const;
    /// The pictures of `from` become those of `to` (a renamed bank).
    void renameBank(const QString& from, const QString& to) const;
    /// The mapping of `bank`'s pictures is dropped (a deleted bank). Their
    /// contents stay on the server.
    void dropBank(const QString& bank) const;

private:
    Database& m_db;
};

/// On a server connection whose picture folder is set
/// (Database::setPictureFolder), stores the files the `stored` 图片 values
/// name below that folder: each relative path into a bank's folder whose
/// file is there. Values naming no file there are left as they are (the
/// row names a picture that is missing, as on the file). Does nothing on a
/// file. Throws DbError (a file that cannot be read or is no picture:
/// serverPictureProblem()).
void storeRowPictures(Database& db, const QStringList& stored);

/// The user's cache folder for the server's pictures.
QString defaultPictureCache();

/// The pictures of a server as local files: each kept in `folder` under its
/// hash, checked against the hash each time it is used, fetched again when
/// missing or damaged.
class PictureCache {
public:
    PictureCache(Database& db, QString folder) : m_db(db), m_folder(std::move(folder)) {}

    /// The local file that holds the picture `stored` names on the server,
    /// or an empty text when the server has none under that name. Throws
    /// DbError when the server cannot be asked, or the cache folder cannot
    /// be written.
    QString file(const QString& stored) const;

private:
    Database& m_db;
    QString m_folder;
};

}  // namespace store
