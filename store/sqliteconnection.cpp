/*
 * Implements the engine's connection, cursor and bulk insert on SQLite's C interface. openSqlite()
 * hands out a connection that owns the database handle; its cursors borrow that handle and own one
 * prepared statement each, and the bulk insert is a cursor run again for each row. A cursor is
 * bound, stepped until step() returns false, then reset before its next use. Failures of opening,
 * preparing, binding and running leave as DbError, carrying a Chinese explanation and SQLite's
 * primary result code.
 */
#include "store/sqliteconnection.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "store/database.h"
#include "store/dialect.h"

namespace store::engine {

namespace {

// The text describes the latest failed call on the handle, so it has to be fetched before another
// call replaces it. The handle is null when sqlite3_open_v2() could not even allocate one.
QString sqliteMessage(sqlite3* db) {
    return db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("out of memory");
}

// What went wrong in a statement that SQLite rejected (SQLITE_ERROR): its
// text names the missing table or column or the taken name, and says
// which; anything else is a statement that does not fit the database.
QString statementProblem(const QString& why) {
    // SQLITE_ERROR is one code for many mistakes, so only the English text tells them apart. From
    // "table t has no column named x" this captures t and x.
    static const QRegularExpression noColumnNamed(QStringLiteral("^table (.+) has no column named (.+)$"));
    if (const auto m = noColumnNamed.match(why); m.hasMatch())
        return QStringLiteral("表“%1”缺少列“%2”,它的结构已被改动或损坏(可能由其他工具造成)")
            .arg(m.captured(1), m.captured(2));
    // Cuts off the matched prefix: "no such table: abc" leaves "abc".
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
    // The low byte of an extended result code is its primary code: SQLITE_IOERR_READ is 266, and
    // 266 & 0xff gives 10, SQLITE_IOERR. The cases that return at once have a complete sentence of
    // their own; the others set only the cause and share the ending below.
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
            return QStringLiteral(
                       "磁盘空间已满(或数据库文件已到允许的最大尺寸),无法写入数据库,本次操作没有完成。"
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
    // Both texts are filled in by one arg() call, so a table name in the first that happens to
    // contain "%2" is not taken for a placeholder.
    return QStringLiteral("%1,本次操作没有完成。(%2)").arg(what, why);
}

// Must directly follow the failed call, since it reads the handle's current error text.
[[noreturn]] void fail(sqlite3* db, int code) { throw DbError(explained(sqliteMessage(db), code), code & 0xff); }

// ---------------------------------------------------------------- statements

class SqliteCursor : public Cursor {
public:
    SqliteCursor(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, text.constData(), int(text.size()), &m_stmt, &tail);
        if (rc != SQLITE_OK) fail(db, rc);
        // SQLite accepts text that is empty or only a comment, but yields no statement for it;
        // without this check the later calls would work on a null statement.
        if (!m_stmt) throw DbError(QStringLiteral("空语句"));
    }
    ~SqliteCursor() override { sqlite3_finalize(m_stmt); }
    SqliteCursor(const SqliteCursor&) = delete;
    SqliteCursor& operator=(const SqliteCursor&) = delete;

    // Parameters count from 1, while the column readers below count from 0. SQLITE_TRANSIENT makes
    // SQLite copy the bytes, which is needed because the local buffer is gone when this returns.
    // An empty string is stored as empty text; NULL takes bindNull().
    void bind(int index, const QString& text) override {
        const QByteArray utf8 = text.toUtf8();
        check(sqlite3_bind_text(m_stmt, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    void bind(int index, qint64 number) override { check(sqlite3_bind_int64(m_stmt, index, number)); }
    void bindNull(int index) override { check(sqlite3_bind_null(m_stmt, index)); }

    bool step() override {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        // The statement keeps its error until reset; reset so that it can run again.
        const QString why = sqliteMessage(m_db);
        sqlite3_reset(m_stmt);
        throw DbError(explained(why, rc), rc & 0xff);
    }
    // sqlite3_reset() alone would keep the bound values, and a parameter not bound again would
    // carry the previous run's value into the next.
    void reset() override {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }

    int columnCount() const override { return sqlite3_column_count(m_stmt); }
    QString columnName(int index) const override { return QString::fromUtf8(sqlite3_column_name(m_stmt, index)); }
    QString text(int index) const override {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        if (!data) return QString();
        // The byte count is asked for after sqlite3_column_text(), because that call may convert
        // the value to UTF-8 and change its length. Passing the length also keeps text that
        // contains a null character whole.
        return QString::fromUtf8(data, sqlite3_column_bytes(m_stmt, index));
    }
    // Returns a view into SQLite's own memory without copying. It holds only until the cursor is
    // stepped, reset or destroyed, so a caller that needs the bytes longer must copy them.
    QByteArrayView utf8(int index) const override {
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
        return data ? QByteArrayView(data, sqlite3_column_bytes(m_stmt, index)) : QByteArrayView();
    }
    // Reads a number whatever type the cell has, since SQLite columns can hold mixed types. A real
    // loses its fraction (3.9 gives 3), the text " 42 " gives 42, and NULL or text that is no
    // whole number, such as "4.5", gives 0. Use isNull() to tell NULL from a real 0.
    qint64 integer(int index) const override {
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
    bool isNull(int index) const override { return sqlite3_column_type(m_stmt, index) == SQLITE_NULL; }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) fail(m_db, rc);
    }

    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// One prepared INSERT, bound and run for each row.
class SqliteBulkInsert : public BulkInsert {
public:
    // For columns a and b of table t this prepares "INSERT INTO t (a, b) VALUES (?, ?)". The names
    // go into the statement as given, so any quoting they need must already be there. A missing
    // table or column is reported here, before the first row.
    SqliteBulkInsert(sqlite3* db, const QString& table, const QStringList& columns)
        : m_insert(db, QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                           columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                           QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")) +
                           QLatin1Char(')')) {}

    void add(const QStringList& values) override {
        // More values than columns makes bind() throw, as there is no parameter for them.
        for (int i = 0; i < values.size(); ++i) m_insert.bind(i + 1, values[i]);
        while (m_insert.step()) {
        }
        m_insert.reset();
    }
    // Nothing is left to send: add() has already run the INSERT for its row.
    void finish() override {}

private:
    SqliteCursor m_insert;
};

// ---------------------------------------------------------------- connection

class SqliteConnection : public Connection {
public:
    sqlite3* sqliteHandle() const override { return m_db; }
    explicit SqliteConnection(const QString& path) : m_path(path) {
        const QByteArray file = path.toUtf8();
        const int rc = sqlite3_open_v2(file.constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = sqliteMessage(m_db);
            // SQLite usually returns a handle even when opening fails. It is closed here because
            // the destructor does not run for a constructor that throws, and only after its
            // message has been copied.
            sqlite3_close(m_db);
            m_db = nullptr;
            const QString where = QFileInfo(path).absoluteDir().exists() ? QString() : QStringLiteral("(文件夹不存在)");
            throw DbError(QStringLiteral("无法打开数据库文件 %1%2: %3").arg(path, where, why), rc & 0xff);
        }
        sqlite3_busy_timeout(m_db, Database::kBusyTimeoutMs);
        // Keeps result codes to the primary ones.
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
    // With statements still prepared, sqlite3_close() would refuse; the _v2 form puts off the
    // release until the last of them is finalized.
    ~SqliteConnection() override { sqlite3_close_v2(m_db); }
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    // The text may hold several statements separated by semicolons; rows they return are dropped.
    // Execution stops at the first failure, and outside a transaction the statements before it
    // stay in effect.
    void exec(const QString& sql) override {
        char* err = nullptr;
        const QByteArray text = sql.toUtf8();
        const int rc = sqlite3_exec(m_db, text.constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            const QString why = err ? QString::fromUtf8(err) : sqliteMessage(m_db);
            sqlite3_free(err);
            throw DbError(explained(why, rc), rc & 0xff);
        }
    }
    std::unique_ptr<Cursor> prepare(const QString& sql) override { return std::make_unique<SqliteCursor>(m_db, sql); }
    // Counts the rows of the latest completed INSERT, UPDATE or DELETE, so read it before running
    // another one.
    int changes() const override { return sqlite3_changes(m_db); }
    // IMMEDIATE takes the write lock at once, so waiting for another writer happens here. A plain
    // BEGIN would take it at the first write, when a transaction that has already read may be
    // refused midway.
    void begin() override { exec(QStringLiteral("BEGIN IMMEDIATE")); }
    std::unique_ptr<BulkInsert> bulkInsert(const QString& table, const QStringList& columns) override {
        return std::make_unique<SqliteBulkInsert>(m_db, table, columns);
    }
    // Replaces the timeout set on opening; zero or less turns waiting off.
    void setBusyTimeout(int ms) override { sqlite3_busy_timeout(m_db, ms); }
    const Dialect& dialect() const override { return Dialect::sqlite(); }
    QString where() const override { return m_path; }

private:
    sqlite3* m_db = nullptr;
    QString m_path;
};

}  // namespace

std::unique_ptr<Connection> openSqlite(const QString& path) { return std::make_unique<SqliteConnection>(path); }

}  // namespace store::engine
