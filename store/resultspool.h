#pragma once

#include <QList>
#include <QString>

#include "store/results.h"

namespace store {

/// The finished tests' result rows that could not reach the server, kept in
/// a file of the data folder (spool/results.jsonl, one row per line, in the
/// order the tests ended) until they are stored. Each row carries a key, so
/// that a row stored once and sent again (its first sending may have reached
/// the server before the connection broke) is stored once.
class ResultSpool {
public:
    struct Entry {
        ResultRow row;
        QString key;
    };

    /// The spool below `dataFolder`.
    explicit ResultSpool(const QString& dataFolder);

    QString path() const { return m_path; }
    /// The rows waiting, in order. Lines that are no row (a damaged file) are
    /// left in the file and skipped.
    QList<Entry> entries() const;
    int count() const { return int(entries().size()); }

    /// Adds `entry` at the end: the whole file is written anew beside the old
    /// one, synced to the disk and renamed over it, so a crash leaves either
    /// the old or the new file. Throws DbError (in Chinese, naming the file)
    /// when it cannot be written.
    void append(const Entry& entry) const;

    /// Stores the rows in order through `results`, then keeps only those not
    /// stored. Stops at the first row that fails and rethrows its error (that
    /// row and those after it stay). Returns the number stored.
    int storeInto(const Results& results) const;

private:
    QStringList lines() const;
    void write(const QStringList& lines) const;

    QString m_dataFolder;
    QString m_path;
};

}  // namespace store
