/*
 * Passes SQL to an engine connection, so callers read rows and run transactions the same way on a
 * file or a server. A Statement holds the engine's cursor and steps it by hand; a Query wraps a
 * Statement and has already taken the first step when its constructor returns. A Transaction
 * begins in its constructor and rolls back in its destructor unless commit() succeeded. Statements
 * and transactions refer back to their Database, so it must outlive them.
 */
#include "store/database.h"

#include <utility>

#include "store/dialect.h"
#include "store/engine.h"
#include "store/pgconnection.h"
#include "store/sqliteconnection.h"

namespace store {

DbError::DbError(const QString& message, int code, Failure failure)
    : basics::Error(message), m_code(code), m_failure(failure) {}

// ---------------------------------------------------------------- Database

Database::Database(const QString& path) : m_connection(engine::openSqlite(path)) {}

Database::Database(const ServerSettings& server, const QString& password)
    : m_connection(engine::openServer(server, password)) {}

Database::Database(std::unique_ptr<engine::Connection> connection) : m_connection(std::move(connection)) {}

Database::~Database() = default;
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;

// A Database that was moved from has no connection. Calls that go through here then end in a
// DbError instead of a null dereference.
engine::Connection& Database::connection() const {
    if (!m_connection) throw DbError(QStringLiteral("数据库未打开"));
    return *m_connection;
}

// Returns nullptr instead of throwing when there is no connection, so callers must test the
// result.
sqlite3* Database::handle() const { return m_connection ? m_connection->sqliteHandle() : nullptr; }

void Database::exec(const QString& sql) { connection().exec(sql); }

Query Database::query(const QString& sql) { return Query(*this, sql); }

Statement Database::prepare(const QString& sql) { return Statement(*this, sql); }

int Database::changes() const { return connection().changes(); }

void Database::setBusyTimeout(int ms) { connection().setBusyTimeout(ms); }

QString Database::path() const { return connection().where(); }

const Dialect& Database::dialect() const { return connection().dialect(); }

std::unique_ptr<engine::BulkInsert> Database::bulkInsert(const QString& table, const QStringList& columns) {
    return connection().bulkInsert(table, columns);
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Database& db, const QString& sql) : m_db(&db), m_stmt(db.connection().prepare(sql)) {}

Statement::~Statement() = default;
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

void Statement::bind(int index, const QString& text) { m_stmt->bind(index, text); }

void Statement::bind(int index, qint64 number) { m_stmt->bind(index, number); }

void Statement::bindNull(int index) { m_stmt->bindNull(index); }

bool Statement::step() { return m_stmt->step(); }

// Steps until no row is left; rows the statement does return are dropped.
void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() { m_stmt->reset(); }

int Statement::columnCount() const { return m_stmt->columnCount(); }

QString Statement::columnName(int index) const { return m_stmt->columnName(index); }

int Statement::columnIndex(const QString& name) const {
    // Each map is filled once, from the last column back, so that the first
    // of two equal names wins; the case-folded one only when a name is
    // looked up that no column has exactly.
    if (m_columns.isEmpty()) {
        for (int i = columnCount() - 1; i >= 0; --i) m_columns.insert(columnName(i), i);
    }
    // With columns id, ID, id: "id" gives 0 and "ID" gives 1 by exact name, while "Id" misses here
    // and gives 0 through the folded map.
    if (const auto exact = m_columns.constFind(name); exact != m_columns.cend()) return *exact;
    if (m_foldedColumns.isEmpty()) {
        for (int i = columnCount() - 1; i >= 0; --i) m_foldedColumns.insert(columnName(i).toCaseFolded(), i);
    }
    return m_foldedColumns.value(name.toCaseFolded(), -1);
}

QString Statement::text(int index) const { return m_stmt->text(index); }

qint64 Statement::integer(int index) const { return m_stmt->integer(index); }

QByteArrayView Statement::utf8(int index) const { return m_stmt->utf8(index); }

bool Statement::isNull(int index) const { return m_stmt->isNull(index); }

// ---------------------------------------------------------------- Query

Query::Query(Database& db, const QString& sql) : m_stmt(db, sql), m_sql(sql) {
    // The first step runs the statement, so an SQL failure while running can already throw from
    // this constructor.
    m_eof = !m_stmt.step();
    m_recNo = m_eof ? 0 : 1;
}

int Query::rowCount() {
    // -1 means not counted yet; a count of 0 is kept like any other. Rows added after the first
    // call do not change the answer.
    if (m_rowCount < 0) {
        // Count in a second pass of the same statement, so the open result
        // keeps its position.
        Statement counter(*m_stmt.m_db, m_sql);
        int rows = 0;
        while (counter.step()) ++rows;
        m_rowCount = rows;
    }
    return m_rowCount;
}

void Query::next() {
    // Stepping past the end leaves m_recNo on the last row: after three calls on a three-row
    // result it is 3 and m_eof is true.
    if (m_eof) return;
    m_eof = !m_stmt.step();
    if (!m_eof) ++m_recNo;
}

int Query::columnIndex(const QString& column) const {
    const int index = m_stmt.columnIndex(column);
    if (index < 0) throw DbError(QStringLiteral("找不到字段 %1").arg(column));
    return index;
}

QString Query::text(const QString& column) const {
    // Looked up before m_eof is tested, so a misspelt column throws even when the result is empty.
    const int index = columnIndex(column);
    return m_eof ? QString() : m_stmt.text(index);
}

qint64 Query::integer(const QString& column) const {
    const int index = columnIndex(column);
    return m_eof ? 0 : m_stmt.integer(index);
}

qint64 Query::firstInt() const {
    // A statement that yields no columns is an error here, whereas a result with columns but no
    // rows reads as 0.
    if (m_stmt.columnCount() == 0) throw DbError(QStringLiteral("结果没有字段"));
    return m_eof ? 0 : m_stmt.integer(0);
}

QStringList Query::columns() const {
    QStringList names;
    for (int i = 0; i < m_stmt.columnCount(); ++i) names << m_stmt.columnName(i);
    return names;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db) { m_db.connection().begin(); }

Transaction::~Transaction() {
    if (!m_done) {
        // An exception leaving a destructor would end the program, so a failed rollback is
        // swallowed.
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // Nothing more can be done here: SQLite rolls back on close, a
            // server when the connection ends.
        }
    }
}

void Transaction::commit() {
    m_db.exec(QStringLiteral("COMMIT"));
    // Set only after COMMIT went through: if it throws, the destructor still rolls back.
    m_done = true;
}

}  // namespace store
