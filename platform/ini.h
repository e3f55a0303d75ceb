#pragma once

#include <QString>
#include <QStringList>

namespace platform {

/// A small INI file with the semantics of the Windows private-profile
/// functions, kept as the lines of the file so that a rewrite changes only
/// what was written:
/// - a missing file, section or key reads as the caller's default;
/// - section and key names match case-insensitively (blanks around them are
///   ignored); the first matching section and key count;
/// - values are raw: everything after the first "=" up to the line end, no
///   trimming, no quotes, no splitting;
/// - writing a key replaces its line in place, or appends it after the last
///   entry of its section, or appends the section at the end of the file;
/// - lines that are neither sections nor entries (comments, junk) are kept.
/// The file is read as UTF-16 when it starts with a UTF-16 byte-order mark
/// (either byte order), otherwise as UTF-8, or as GB18030 when it is not valid
/// UTF-8; lines end with LF, CR LF or CR alone. It is written as UTF-8 with LF.
/// A file larger than kMaxFileBytes is not read (defaults apply) and is
/// replaced on save. Nothing is written until save().
///
/// Only a regular file is ever opened, read or replaced; a symbolic link to a
/// regular file is followed (the link stays, its target is rewritten). A
/// FIFO, a device or a folder at the path (or behind a link) is neither
/// opened nor replaced: it reads as an error and is refused on save.
class IniFile {
public:
    static constexpr qint64 kMaxFileBytes = 1024 * 1024;

    /// Reads `path` if it exists. Never throws; see readError().
    explicit IniFile(const QString& path);

    QString path() const { return m_path; }
    /// True when something (a file, a link, anything) existed at the path
    /// when it was read.
    bool existed() const { return m_existed; }
    /// Why what exists at the path could not be read (not a regular file,
    /// unreadable, too large), in Chinese, or "".
    QString readError() const { return m_readError; }

    QString readString(const QString& section, const QString& key, const QString& defaultValue) const;
    /// The value as a whole number (blanks around it allowed), or the default
    /// when the key is missing or its value is no whole number.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;

    /// Sets a value in memory; line breaks in `value` become blanks so that
    /// the file keeps one entry per line.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    /// Writes the file, creating it when missing: into a new file beside it,
    /// every write and the size checked and synced to the disk, which then
    /// replaces the old file by a rename. A file we may not write (made
    /// read-only) is not replaced. On any failure (a full disk, a file-size
    /// limit, no permission, not a regular file) the old file stays as it
    /// was, nothing is left behind, and errorString() says why in Chinese.
    bool save();
    QString errorString() const { return m_error; }

    /// The current text of the file as save() would write it.
    QString text() const;

    /// Decodes file bytes: UTF-16 after its byte-order mark, UTF-8 (a leading
    /// byte-order mark is dropped) or, when the bytes are not valid UTF-8,
    /// GB18030.
    static QString decode(const QByteArray& bytes);

private:
    int sectionLine(const QString& section) const;
    int sectionEnd(int headerLine) const;
    int keyLine(int headerLine, const QString& key) const;

    QString m_path;
    QStringList m_lines;
    bool m_existed = false;
    QString m_readError;
    QString m_error;
};

}  // namespace platform
