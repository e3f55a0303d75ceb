#include "store/database.h"

#include "store/dialect.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <utility>

namespace store {

namespace {

QString sqliteMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// What went wrong in a statement that SQLite rejected (SQLITE_ERROR): its
// text names the missing table or column or the taken name, and says
// which; anything else is a statement that does not fit the database.
QString statementProblem(const QString& why) {
    static const QRegularExpression noColumnNamed(QStringLiteral("^table (.+) has no column named (.+)$"));
    if (const auto m = noColumnNamed.match(why); m.hasMatch())
        return QStringLiteral("表“%1”缺少列“%2”,它的结构已被改动或损坏(可能由其他工具造成)")
            .arg(m.captured(1), m.captured(2));
    const auto after = [&why](QLatin1String prefix) { return why.mid(prefix.size()).trimmed(); };
    static const QLatin1String noTable("no such table:");
    if (why.startsWith(noTable))
        return QStringLiteral("数据库中没有表“%1”(题库不存在,或数据库文件不完整)").arg(after(noTable));
    static const QLatin1String noColumn("no such column:");
    if (why.startsWith(noColumn))
        return QStringLiteral("表中缺少列“%1”,它的结构已被改动或损坏(可能由其他工具造成)").arg(after(noColumn));
    if (why.contains(QLatin1String("already exists")) || why.startsWith(QLatin1String("there is already")))
        return QStringLiteral("数据库中已有同名的表、索引或视图(英文字母不分大小写)");
    if (why.startsWith(QLatin1String("object name reserved")))
        return QStringLiteral("以“sqlite_”开头的名称由数据库自己保留,不能使用");
    if (why.startsWith(QLatin1String("unrecognized token")))
        return QStringLiteral("语句中有无法识别的内容(文字中可能含有空字符)");
    return QStringLiteral("数据库的表结构与程序不符,语句无法执行");
}

// Every failure reaches the user in words the user understands, with what
// to do where there is something (wait for the other program, make the file
// writable, free disk space, restore a copy); SQLite's own text stays after
// it for whoever reads the report.
QString explained(const QString& why, int code) {
    QString what;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return QStringLiteral("数据库正被另一个程序使用,等待超时,本次操作没有完成,请稍后再试。(%1)").arg(why);
    case SQLITE_READONLY:
        return QStringLiteral("数据库文件是只读的,无法写入,本次操作没有完成。(%1)").arg(why);
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件已损坏或不是题库数据库。(%1)").arg(why);
    case SQLITE_FULL:
        return QStringLiteral("磁盘空间已满(或数据库文件已到允许的最大尺寸),无法写入数据库,本次操作没有完成。"
                              "请腾出磁盘空间后再试。(%1)")
            .arg(why);
    case SQLITE_IOERR:
        what = QStringLiteral("读写数据库文件时出错(磁盘故障,或文件所在的设备已移除)");
        break;
    case SQLITE_CANTOPEN:
        what = QStringLiteral("无法打开数据库需要的文件(磁盘已满,或没有权限)");
        break;
    case SQLITE_NOMEM:
        what = QStringLiteral("内存不足");
        break;
    case SQLITE_TOOBIG:
        what = QStringLiteral("内容太大,数据库无法保存");
        break;
    case SQLITE_CONSTRAINT:
        what = QStringLiteral("数据不符合表的约束条件(表由其他工具建立)");
        break;
    case SQLITE_ERROR:
        what = statementProblem(why);
        break;
    default:
        what = QStringLiteral("数据库操作失败");
        break;
    }
    return QStringLiteral("%1,本次操作没有完成。(%2)").arg(what, why);
}

[[noreturn]] void fail(sqlite3* db, int code) {
    throw DbError(explained(sqliteMessage(db), code), code & 0xff);
}

}  // namespace

DbError::DbError(const QString& message, int code)
    : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}

// ---------------------------------------------------------------- Database

Database::Database(const QString& path) : m_path(path) {
    const QByteArray file = path.toUtf8();
    const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const QString why = sqliteMessage(m_db);
        sqlite3_close(m_db);
        m_db = nullptr;
        const QString where = QFileInfo(path).absoluteDir().exists()
                                  ? QString()
                                  : QStringLiteral("(文件夹不存在)");
        throw DbError(QStringLiteral("无法打开数据库文件 %1%2: %3").arg(path, where, why), rc & 0xff);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 0);
    // A file that is not a database (or is damaged in its header) opens
    // without complaint; reading the catalogue once finds out now, with the
    // file's name in the message, rather than at the first statement.
    char* err = nullptr;
    const int check = sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, &err);
    if (check != SQLITE_OK) {
        const QString why = explained(err ? QString::fromUtf8(err) : sqliteMessage(m_db), check);
        sqlite3_free(err);
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError(QStringLiteral("无法打开数据库文件 %1: %2").arg(path, why), check & 0xff);
    }
}

Database::~Database() {
    if (m_db) sqlite3_close_v2(m_db);
}

Database::Database(Database&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_path(std::move(other.m_path)) {}

Database& Database::operator=(Database&& other) noexcept {
    if (this != &other) {
        if (m_db) sqlite3_close_v2(m_db);
        m_db = std::exchange(other.m_db, nullptr);
        m_path = std::move(other.m_path);
    }
    return *this;
}

void Database::exec(const QString& sql) {
    char* err = nullptr;
    const QByteArray text = sql.toUtf8();
    const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const QString why = err ? QString::fromUtf8(err) : sqliteMessage(m_db);
        sqlite3_free(err);
        throw DbError(explained(why, rc), rc & 0xff);
    }
}

Query Database::query(const QString& sql) { return Query(*this, sql); }

Statement Database::prepare(const QString& sql) { return Statement(*this, sql); }

int Database::changes() const { return sqlite3_changes(m_db); }

void Database::setBusyTimeout(int ms) { sqlite3_busy_timeout(m_db, ms); }

const Dialect& Database::dialect() const { return Dialect::sqlite(); }

// ---------------------------------------------------------------- Statement

Statement::Statement(Database& db, const QString& sql) : m_db(&db) {
    if (!db.handle()) throw DbError(QStringLiteral("数据库未打开"));
    const QByteArray text = sql.toUtf8();
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v2(db.handle(), text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK) fail(db.handle(), rc);
    if (!m_stmt) throw DbError(QStringLiteral("空语句"));
}

Statement::~Statement() {
    if (m_stmt) sqlite3_finalize(m_stmt);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(other.m_db),
      m_stmt(std::exchange(other.m_stmt, nullptr)),
      m_columns(std::move(other.m_columns)),
      m_foldedColumns(std::move(other.m_foldedColumns)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_columns = std::move(other.m_columns);
        m_foldedColumns = std::move(other.m_foldedColumns);
    }
    return *this;
}

void Statement::bind(int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const int rc = sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) fail(m_db->handle(), rc);
}

void Statement::bind(int index, qint64 number) {
    const int rc = sqlite3_bind_int64(m_stmt, index, number);
    if (rc != SQLITE_OK) fail(m_db->handle(), rc);
}

void Statement::bindNull(int index) {
    const int rc = sqlite3_bind_null(m_stmt, index);
    if (rc != SQLITE_OK) fail(m_db->handle(), rc);
}

bool Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // The statement keeps its error until reset; reset so that it can run again.
    const QString why = sqliteMessage(m_db->handle());
    sqlite3_reset(m_stmt);
    throw DbError(explained(why, rc), rc & 0xff);
}

void Statement::run() {
    while (step()) {
    }
}

void Statement::reset() {
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const { return sqlite3_column_count(m_stmt); }

QString Statement::columnName(int index) const {
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

int Statement::columnIndex(const QString& name) const {
    // Each map is filled once, from the last column back, so that the first
    // of two equal names wins; the case-folded one only when a name is
    // looked up that no column has exactly.
    if (m_columns.isEmpty()) {
        for (int i = columnCount() - 1; i >= 0; --i) m_columns.insert(columnName(i), i);
    }
    if (const auto exact = m_columns.constFind(name); exact != m_columns.cend()) return *exact;
    if (m_foldedColumns.isEmpty()) {
        for (int i = columnCount() - 1; i >= 0; --i) m_foldedColumns.insert(columnName(i).toCaseFolded(), i);
    }
    return m_foldedColumns.value(name.toCaseFolded(), -1);
}

QString Statement::text(int index) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    if (!data) return QString();
    return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, index));
}

QByteArrayView Statement::utf8(int index) const {
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
    return data ? QByteArrayView(data, sqlite3_column_bytes(m_stmt, index)) : QByteArrayView();
}

qint64 Statement::integer(int index) const {
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_NULL:
        return 0;
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_stmt, index);
    case SQLITE_FLOAT:
        return qint64(sqlite3_column_double(m_stmt, index));
    default: {
        bool ok = false;
        const qint64 value = text(index).trimmed().toLongLong(&ok);
        return ok ? value : 0;
    }
    }
}

bool Statement::isNull(int index) const { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

// ---------------------------------------------------------------- Query

Query::Query(Database& db, const QString& sql) : m_stmt(db, sql), m_sql(sql) {
    m_eof = !m_stmt.step();
    m_recNo = m_eof ? 0 : 1;
}

int Query::rowCount() {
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
    const int index = columnIndex(column);
    return m_eof ? QString() : m_stmt.text(index);
}

qint64 Query::integer(const QString& column) const {
    const int index = columnIndex(column);
    return m_eof ? 0 : m_stmt.integer(index);
}

qint64 Query::firstInt() const {
    if (m_stmt.columnCount() == 0) throw DbError(QStringLiteral("结果没有字段"));
    return m_eof ? 0 : m_stmt.integer(0);
}

QStringList Query::columns() const {
    QStringList names;
    for (int i = 0; i < m_stmt.columnCount(); ++i) names << m_stmt.columnName(i);
    return names;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db) : m_db(db) { m_db.exec(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::~Transaction() {
    if (!m_done) {
        try {
            m_db.exec(QStringLiteral("ROLLBACK"));
        } catch (const DbError&) {
            // Nothing more can be done here; SQLite rolls back on close anyway.
        }
    }
}

void Transaction::commit() {
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}

}  // namespace store
