#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include "store/results.h"

namespace store {

/// The finished tests' result rows that could not reach the server, kept in
/// a file of the data folder (spool/results.jsonl, one row per line, in the
/// order the tests ended) until they are stored. Each row carries a key, so
/// that a row stored once and sent again (its first sending may have reached
/// the server before the connection broke) is stored once.
///
/// A data folder that cannot be written (a read-only program folder) does not
/// lose a row: given the user's own data folder, the rows go to a spool of
/// this data folder below it (spool/<key of the data folder>/results.jsonl).
/// The rows there are always the later ones: while any wait there, new rows
/// follow them there, so the data folder's rows and then the user folder's
/// are the order the tests ended in.
class ResultSpool {
public:
    struct Entry {
        ResultRow row;
        QString key;
    };

    /// The spool below `dataFolder`, with the place below `userFolder` for
    /// when `dataFolder` cannot be written (none when `userFolder` is empty
    /// or is `dataFolder` itself).
    explicit ResultSpool(const QString& dataFolder, const QString& userFolder = QString());

    /// The file in the data folder.
    QString path() const { return m_path; }
    /// The file in the user's own data folder; empty when there is none.
    QString asidePath() const { return m_aside; }
    /// The rows waiting, in order. Lines that are no row (a damaged file) are
    /// left in the file and skipped.
    QList<Entry> entries() const;
    int count() const { return int(entries().size()); }

    /// Adds `entry` at the end: the whole file is written anew beside the old
    /// one, synced to the disk and renamed over it, so a crash leaves either
    /// the old or the new file. Throws DbError (in Chinese, naming the file)
    /// when neither place can be written.
    void append(const Entry& entry) const;

    /// Stores the rows in order through `results`, then keeps only those not
    /// stored. Stops at the first row that fails and rethrows its error (that
    /// row and those after it stay). Returns the number stored. Rows stored
    /// from a data folder that cannot be written (so stay in its file) are
    /// noted as stored beside the user folder's file, and not counted or sent
    /// again.
    int storeInto(const Results& results) const;

private:
    QSet<QString> settled() const;

    QString m_dataFolder;
    QString m_path;
    QString m_aside;
};

}  // namespace store
