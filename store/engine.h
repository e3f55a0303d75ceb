#pragma once

// What a database engine gives the store: one connection, statements on it
// and a bulk insert. Database, Statement and Transaction (store/database.h)
// are the handles the repository uses; each engine implements these
// interfaces once, in a file of its own (sqliteconnection.cpp,
// pgconnection.cpp). Nothing outside store/ sees them.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>

struct sqlite3;

namespace store {

class Dialect;

namespace engine {

/// A prepared statement: parameters bound by 1-based index, rows stepped one
/// by one, values read by 0-based column. Every failure throws DbError.
class Cursor {
public:
    virtual ~Cursor() = default;
    virtual void bind(int index, const QString& text) = 0;
    virtual void bind(int index, qint64 number) = 0;
    virtual void bindNull(int index) = 0;
    /// Runs the statement at the first call; true while a row is available.
    virtual bool step() = 0;
    /// Ready for another run; the bindings are cleared.
    virtual void reset() = 0;
    virtual int columnCount() const = 0;
    virtual QString columnName(int index) const = 0;
    /// The value as text; NULL reads as the empty text.
    virtual QString text(int index) const = 0;
    /// The value as a whole number; NULL and a text that is no number read as
    /// 0, a real is cut to its whole part, a truth value reads as 1 or 0.
    virtual qint64 integer(int index) const = 0;
    /// The value's UTF-8 bytes, valid until the next step; NULL is empty.
    virtual QByteArrayView utf8(int index) const = 0;
    virtual bool isNull(int index) const = 0;
};

/// Rows appended to one table inside the caller's transaction, as fast as
/// the engine can take them: a reused prepared INSERT, or COPY. Rows may be
/// held back until finish(); an error may surface at any add() or at
/// finish(). Dropped unfinished, nothing more is sent (the caller's
/// transaction is then rolled back).
class BulkInsert {
public:
    virtual ~BulkInsert() = default;
    /// One row: a value for each column given at the start, in that order.
    virtual void add(const QStringList& values) = 0;
    virtual void finish() = 0;
};

/// One connection to one database.
class Connection {
public:
    virtual ~Connection() = default;
    /// Runs statements that give no rows (one or several, separated by ";").
    virtual void exec(const QString& sql) = 0;
    virtual std::unique_ptr<Cursor> prepare(const QString& sql) = 0;
    /// Rows changed by the last INSERT, UPDATE or DELETE.
    virtual int changes() const = 0;
    /// Starts a transaction that writes: on a file, with the write lock taken
    /// at once.
    virtual void begin() = 0;
    /// `table` (in the dialect's table form) and `columns` for bulk appends.
    virtual std::unique_ptr<BulkInsert> bulkInsert(const QString& table, const QStringList& columns) = 0;
    virtual void setBusyTimeout(int ms) = 0;
    virtual const Dialect& dialect() const = 0;
    /// The file's path, or the server as "host/库名".
    virtual QString where() const = 0;
    /// The SQLite connection of a file (for its backup API), else nullptr.
    virtual sqlite3* sqliteHandle() const { return nullptr; }
};

}  // namespace engine
}  // namespace store
