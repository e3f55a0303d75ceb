// The layout of the server's pictures (one schema, two tables) and its
// rights: students read, teachers add contents and change the mapping,
// nobody but the owner role deletes a content.

#include "store/pictures.h"
#include "store/serverschema.h"

namespace store::server {

QStringList pictureStatements() {
    const QString s = QLatin1String(kPictureSchema);
    const QString teacher = QLatin1String(kTeacherRole);
    const QString student = QLatin1String(kStudentRole);
    const QString owner = QLatin1String(kOwnerRole);
    QStringList signatures;
    for (const QString& hex : pictureSignatures())
        signatures << QStringLiteral("pg_catalog.substr(data, 1, %1) = '\\x%2'::bytea").arg(hex.size() / 2).arg(hex);
    return {
        QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(s),
        QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM PUBLIC").arg(s),
        // The owner role checks the mapping's references to the contents.
        QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2, %3, %4").arg(s, teacher, student, owner),
        // Each content once, named by its SHA-256; the server checks the name
        // against the content, the size and the format.
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.contents (hash text PRIMARY KEY, data bytea NOT NULL, "
                       "CONSTRAINT hash_of_data CHECK (hash = pg_catalog.encode(pg_catalog.sha256(data), 'hex')), "
                       "CONSTRAINT picture_size CHECK (pg_catalog.octet_length(data) BETWEEN 1 AND %2), "
                       "CONSTRAINT picture_format CHECK (%3))")
            .arg(s)
            .arg(kMaxServerPictureBytes)
            .arg(signatures.join(QStringLiteral(" OR "))),
        // A bank's picture folder and a file name in it → the content.
        QStringLiteral("CREATE TABLE IF NOT EXISTS %1.files (bank text NOT NULL, name text NOT NULL, "
                       "hash text NOT NULL REFERENCES %1.contents (hash), PRIMARY KEY (bank, name), "
                       // A path inside the bank's folder, never out of it.
                       "CONSTRAINT picture_path CHECK (bank <> '' AND pg_catalog.strpos(bank, '/') = 0 "
                       "AND pg_catalog.strpos(bank, '\\') = 0 AND bank NOT IN ('.', '..') AND name <> '' "
                       "AND pg_catalog.strpos(name, '\\') = 0 AND pg_catalog.left(name, 1) <> '/' "
                       "AND name !~ '(^|/)\\.\\.?(/|$)'))")
            .arg(s),
        QStringLiteral("CREATE INDEX IF NOT EXISTS files_hash ON %1.files (hash)").arg(s),
        QStringLiteral("ALTER TABLE %1.contents OWNER TO %2").arg(s, owner),
        QStringLiteral("ALTER TABLE %1.files OWNER TO %2").arg(s, owner),
        QStringLiteral("REVOKE ALL ON %1.contents, %1.files FROM PUBLIC").arg(s),
        QStringLiteral("GRANT SELECT ON %1.contents, %1.files TO %2").arg(s, student),
        QStringLiteral("GRANT SELECT, INSERT ON %1.contents TO %2").arg(s, teacher),
        QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1.files TO %2").arg(s, teacher),
    };
}

}  // namespace store::server
