#pragma once

// The picture files that the editor writes into a bank's picture folder.
// No widgets.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "basics/error.h"

namespace authoring {

/// A picture that is refused or cannot be written, with the message for the
/// user (UTF-8 in what()).
class PictureError : public basics::Error {
public:
    using basics::Error::Error;
};

/// A picture file as it was before a step: its content, or nothing when
/// there was no file.
struct PictureCopy {
    QString file;
    std::optional<QByteArray> content;
    bool operator==(const PictureCopy&) const = default;
};

/// The extension a picture file is stored under, by what its content is:
/// ".jpg", ".png" or ".bmp"; any other format Qt reads (GIF, ICO, the
/// netpbm and X formats, ...) is stored converted to ".png". Empty when
/// `file` holds no picture.
QString storedPictureExtension(const QString& file);
/// The same for a picture held in memory (one embedded in a document), and
/// empty also when it does not decode (damaged, or only its first bytes are
/// a picture's) or is too large to show.
QString storedPictureExtension(const QByteArray& data);

/// True when `file` is a regular file whose content is a picture.
bool isPictureFile(const QString& file);

/// The picture files of one bank that the editor has written since the
/// question was last saved, with the files they replaced kept aside (a
/// hidden file beside each, ".<name>.XXXXXX.qed-old") so that dropping the
/// edits puts them back.
///
/// A picture is only ever written below the bank's own picture folder (not
/// through a link in its place), under the question's ID and the extension
/// of its real format, and never over a file that is not a picture (or over
/// a link).
class PictureFiles {
public:
    PictureFiles(QString programFolder, QString bank);
    ~PictureFiles();
    PictureFiles(const PictureFiles&) = delete;
    PictureFiles& operator=(const PictureFiles&) = delete;

    /// "插入图片": writes the picture in `source` as the picture of question
    /// `id` (the folder is made when missing) and returns its stored path
    /// (bank\ID.ext); a file that does not decode is refused. The bank's own file chosen under its own name is kept
    /// as it is. Throws PictureError; every file then stays as it was.
    QString insert(const QString& id, const QString& source);

    /// A new question renumbered from `fromId` to `toId` at its save: when
    /// `stored` names the picture that insert() wrote for `fromId`, the file
    /// takes `toId`'s name and the file that `fromId`'s name held before comes
    /// back; returns the new stored path. Any other `stored` is returned
    /// unchanged. Throws PictureError, leaving the files as they were.
    QString renumber(const QString& stored, const QString& fromId, const QString& toId);

    /// The question was saved: the files kept aside are removed.
    void keep();
    /// The edits were dropped: every file written since the last keep() is
    /// replaced by the one it replaced, or removed when it replaced none.
    /// Returns a message for each file that could not be put back.
    QStringList restore();
    /// True when some file was written since the last keep().
    bool pending() const { return !m_written.isEmpty(); }
    /// The files written since the last keep() as they were before: what
    /// each replaced, or that it is new. Call before keep().
    QList<PictureCopy> before() const;

private:
    struct Written {
        QString file;   // the picture written
        QString aside;  // what the file held before, moved aside; empty when nothing
    };
    QString folder() const;
    int indexOf(const QString& file) const;
    void checkReplaceable(const QString& target) const;
    void writeOver(const QString& part, const QString& target);

    QString m_programFolder;
    QString m_bank;
    QList<Written> m_written;
};

}  // namespace authoring
