#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

#include "basics/error.h"

struct sqlite3;

namespace store {

/// What kind of failure a DbError reports, where the programs act on it.
enum class Failure {
    /// A statement that failed (or a check of the store's own).
    Statement,
    /// The server cannot be reached, or the connection to it was lost: the
    /// action may succeed once the server answers again.
    Connection,
    /// The server wants a password, or refused the one given.
    Password,
    /// The server refused the action: the role lacks the right.
    Rights,
};

/// The one error type of the store: carries a message for the user. Every
/// failure of the engine is explained in Chinese first (a lock held too long
/// by the other program, a read-only file, a damaged file, a full disk, a
/// missing table or column, a taken name, a server that cannot be reached or
/// refuses the action, ...), the engine's own words follow in parentheses;
/// the store's own failures (a file that cannot be opened, a name that cannot
/// be a bank) are in Chinese.
class DbError : public basics::Error {
public:
    DbError(const QString& message, int code = 0, Failure failure = Failure::Statement);
    /// SQLite's primary result code (SQLITE_BUSY, SQLITE_CORRUPT, ...), 0 when not from SQLite.
    int code() const { return m_code; }
    Failure failure() const { return m_failure; }

private:
    int m_code;
    Failure m_failure;
};

class Dialect;
class Query;
class Statement;
struct ServerSettings;

namespace engine {
class BulkInsert;
class Connection;
class Cursor;
}  // namespace engine

/// One connection to the database, for the whole run of a program: the
/// SQLite file (the default) or a PostgreSQL server. A file is opened
/// read-write; a missing file is created empty (the folder is never created);
/// a statement waits up to the busy timeout when the other program holds the
/// write lock. A server connection that was lost is opened again by the next
/// statement. Movable, not copyable.
class Database {
public:
    static constexpr int kBusyTimeoutMs = 5000;

    /// Opens the file at `path`. Throws DbError naming the file when it
    /// cannot be opened or is not a database.
    explicit Database(const QString& path);
    /// Connects to the server of `server` with `password` (empty: libpq's
    /// password file, PGPASSFILE or ~/.pgpass, or none). Throws DbError
    /// naming the server: Failure::Connection when it cannot be reached,
    /// Failure::Password when it wants a password or refuses this one.
    Database(const ServerSettings& server, const QString& password);
    explicit Database(std::unique_ptr<engine::Connection> connection);
    ~Database();
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    /// Executes one or more statements that return no rows. Throws DbError.
    void exec(const QString& sql);
    /// Runs a query; the result is positioned on its first row. Throws DbError.
    Query query(const QString& sql);
    /// Prepares one statement for binding and stepping. Throws DbError.
    Statement prepare(const QString& sql);

    /// Number of rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;
    /// How long a statement waits for the other program's lock before it
    /// fails with SQLITE_BUSY; kBusyTimeoutMs from the opening on. The
    /// programs keep that; tests shorten it to reach the failure quickly.
    void setBusyTimeout(int ms);
    /// The file's path, or the server as "host/库名".
    QString path() const;
    /// How the SQL of this connection's engine spells what engines differ in.
    const Dialect& dialect() const;
    /// Appends rows to `table` (the dialect's table form) inside the caller's
    /// transaction, by the engine's fastest way.
    std::unique_ptr<engine::BulkInsert> bulkInsert(const QString& table, const QStringList& columns);
    engine::Connection& connection() const;
    /// The SQLite connection of a file, for SQLite's own APIs (the online
    /// backup); nullptr on a server.
    sqlite3* handle() const;
    /// The folder below which the 图片 values of rows name their files (the
    /// data folder): on a server, saving a row stores the picture it names
    /// there (storeRowPictures). Empty: pictures are not stored.
    void setPictureFolder(const QString& folder) { m_pictureFolder = folder; }
    QString pictureFolder() const { return m_pictureFolder; }

private:
    std::unique_ptr<engine::Connection> m_connection;
    QString m_pictureFolder;
};

/// A prepared statement with bound parameters (1-based), stepped by hand.
class Statement {
public:
    Statement(Database& db, const QString& sql);
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(int index, const QString& text);
    void bind(int index, qint64 number);
    void bindNull(int index);
    /// Steps once; true when a row is available. Throws DbError.
    bool step();
    /// Runs the statement to completion (for statements without rows).
    void run();
    /// Resets for another run and clears the bindings.
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    /// The index of the column named `name`: the exactly named one, else the
    /// first whose name differs only in letter case; -1 when there is none.
    /// The names are read once per statement.
    int columnIndex(const QString& name) const;
    /// Column value as text; NULL reads as the empty text.
    QString text(int index) const;
    /// Column value as UTF-8 bytes, valid until the next step; NULL reads as
    /// empty. Lets a reader of many rows decode into its own buffer.
    QByteArrayView utf8(int index) const;
    /// Column value as a whole number; NULL reads as 0.
    qint64 integer(int index) const;
    bool isNull(int index) const;

private:
    friend class Query;
    Database* m_db = nullptr;
    std::unique_ptr<engine::Cursor> m_stmt;
    // Column names to indices, exact and case-folded; filled at the first lookup.
    mutable QHash<QString, int> m_columns;
    mutable QHash<QString, int> m_foldedColumns;
};

/// The result of a query, positioned on its first row: the operations the
/// programs use on a result and nothing more. Rows are read as they are
/// stepped; the row count is computed on demand by a counting pass.
class Query {
public:
    Query(Database& db, const QString& sql);

    /// Number of rows of the whole result.
    int rowCount();
    /// 1-based number of the current row; 0 for a result without rows.
    int recNo() const { return m_eof && m_recNo == 0 ? 0 : m_recNo; }
    /// True when the result has no current row (no rows, or stepped past the last).
    bool eof() const { return m_eof; }
    /// Steps to the next row.
    void next();

    /// Value of the named column of the current row as text; NULL and a
    /// result without rows read as the empty text. Throws DbError for an
    /// unknown column name.
    QString text(const QString& column) const;
    /// Value of the named column as a whole number; NULL, a result without
    /// rows and a text that is no number read as 0.
    qint64 integer(const QString& column) const;
    /// Value of the first column as a whole number (for count(*), max()).
    qint64 firstInt() const;
    /// Column names of the result, in order.
    QStringList columns() const;

private:
    int columnIndex(const QString& column) const;

    Statement m_stmt;
    QString m_sql;
    bool m_eof = true;
    int m_recNo = 0;
    int m_rowCount = -1;
};

/// A transaction that is rolled back when it goes out of scope uncommitted.
class Transaction {
public:
    /// Begins a transaction that writes (on a file an immediate one: it takes
    /// the write lock at once, waiting up to the busy timeout). Throws DbError.
    explicit Transaction(Database& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Database& m_db;
    bool m_done = false;
};

}  // namespace store
