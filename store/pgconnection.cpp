#include "store/pgconnection.h"

#include <libpq-fe.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>

#include <QByteArrayList>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <vector>

#include "store/database.h"
#include "store/dialect.h"
#include "store/serverschema.h"
#include "store/serversettings.h"

namespace store::engine {

namespace {

constexpr Oid kBoolOid = 16;

// The words of libpq or the server, without the line break they end with.
QString serverWords(const char* text) { return QString::fromUtf8(text ? text : "").trimmed(); }

// The first name in double quotes in a server message (the table or column it
// is about, in every language the server speaks).
QString quotedName(const QString& why) {
    static const QRegularExpression name(QStringLiteral("\"([^\"]*)\""));
    const auto m = name.match(why);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString lostMessage(const QString& server, const QString& why) {
    return QStringLiteral(
               "与服务器 %1 的连接中断了,本次操作没有完成。程序会在下一次操作时自动重新连接;"
               "如果一直连不上,请检查网络,或请老师确认服务器已开启。(%2)")
        .arg(server, why);
}

// A statement the server refused, explained in Chinese, by its SQLSTATE;
// the server's own words follow.
DbError statementError(const QString& server, const QString& role, const QString& state, const QString& why) {
    const auto done = [&](const QString& what, Failure failure = Failure::Statement) {
        return DbError(QStringLiteral("%1,本次操作没有完成。(服务器 %2: %3)").arg(what, server, why), 0, failure);
    };
    const QString cls = state.left(2);
    if (cls == u"08" || state == u"57P01" || state == u"57P02" || state == u"57P03")
        return DbError(lostMessage(server, why), 0, Failure::Connection);
    if (state == u"42501")
        return done(QStringLiteral("服务器 %1 拒绝了这个操作:登录角色“%2”没有这个权限"
                                   "(学员只能读题库、存入和查看成绩;建题库、写题目、导入和清空成绩由教师角色做)")
                        .arg(server, role),
                    Failure::Rights);
    if (state == u"42P01")
        return done(QStringLiteral("服务器上没有表“%1”(题库不存在,或服务器没有建好)").arg(quotedName(why)));
    if (state == u"42703")
        return done(QStringLiteral("表中缺少列“%1”,它的结构已被改动或损坏(可能由其他工具造成)").arg(quotedName(why)));
    if (state == u"42P07" || state == u"42710" || state == u"42723")
        return done(QStringLiteral("服务器上已有同名的表、索引或视图"));
    if (cls == u"23") return done(QStringLiteral("数据不符合表的约束条件(表由其他工具建立)"));
    if (cls == u"22") return done(QStringLiteral("数据的格式与表的列不符(表由其他工具建立,或内容不能保存在服务器上)"));
    if (state == u"53100")
        return done(QStringLiteral("服务器的磁盘空间已满,无法写入。请告诉管理服务器的老师腾出磁盘空间后再试"));
    if (cls == u"53") return done(QStringLiteral("服务器资源不足(内存或连接数)"));
    if (state == u"55P03" || state == u"40P01" || state == u"40001")
        return done(QStringLiteral("题库正被其他人修改,等待超时,请稍后再试"));
    if (state == u"57014") return done(QStringLiteral("语句执行时间过长,被服务器取消"));
    if (state == u"25P02") return done(QStringLiteral("同一事务中前面的语句已经失败"));
    if (cls == u"42") return done(QStringLiteral("服务器上的表结构与程序不符,语句无法执行"));
    return done(QStringLiteral("服务器上的数据库操作失败"));
}

DbError nulRefused() {
    return DbError(QStringLiteral("服务器不能保存含有空字符(U+0000)的文字,本次操作没有完成。请去掉这个字符后再试。"));
}

// The settings every session of the store runs with, whatever its login role
// or the database was given: any login may give itself settings
// (ALTER ROLE CURRENT_USER SET statement_timeout = '1ms', a search path, a
// read-only default, ...) that would otherwise break or redirect every later
// session of that login. They go with the connection request, which
// outranks the role's and the database's settings, and are set again once
// connected, for a pooler that does not pass them on.
struct SessionSetting {
    const char* name;
    QByteArray value;
};

std::vector<SessionSetting> sessionSettings(int lockTimeoutMs) {
    return {
        {"statement_timeout", "0"},
        {"lock_timeout", QByteArray::number(lockTimeoutMs)},
        {"idle_in_transaction_session_timeout", "0"},
        {"idle_session_timeout", "0"},
        {"search_path", server::kSearchPath},
        {"default_transaction_read_only", "off"},
        {"default_transaction_isolation", "read committed"},
        {"default_transaction_deferrable", "off"},
        {"synchronous_commit", "on"},
        {"row_security", "on"},
        {"standard_conforming_strings", "on"},
        {"transform_null_equals", "off"},
        {"extra_float_digits", "1"},
        {"bytea_output", "hex"},
        {"client_min_messages", "notice"},
    };
}

// The settings as the connection's "options": -c name=value, with blanks and
// backslashes escaped as libpq wants.
QByteArray sessionOptions(int lockTimeoutMs) {
    QByteArray options;
    for (const SessionSetting& setting : sessionSettings(lockTimeoutMs)) {
        QByteArray value = setting.value;
        value.replace('\\', "\\\\").replace(' ', "\\ ");
        if (!options.isEmpty()) options += ' ';
        options += QByteArrayLiteral("-c ") + setting.name + '=' + value;
    }
    return options;
}

// The same as local settings of the transaction that begins: the first
// statements of every transaction the store runs, so that nothing depends on
// the state of a session. Through a transaction pooler (PgBouncer) each
// transaction may run on another server session, which another client of
// the same login may have given settings of its own. The transaction's
// mode can only be set before its first query; SET LOCAL ROLE NONE undoes a
// role a login's settings or another client would switch to.
std::vector<QByteArray> transactionPrelude(int lockTimeoutMs) {
    QByteArrayList calls;
    for (const SessionSetting& setting : sessionSettings(lockTimeoutMs))
        calls << QByteArrayLiteral("pg_catalog.set_config('") + setting.name + QByteArrayLiteral("', '") +
                     setting.value + QByteArrayLiteral("', true)");
    return {
        QByteArrayLiteral("SET TRANSACTION ISOLATION LEVEL READ COMMITTED, READ WRITE, NOT DEFERRABLE"),
        QByteArrayLiteral("SELECT ") + calls.join(", "),
        QByteArrayLiteral("SET LOCAL ROLE NONE"),
    };
}

// True for the administrator's statements that cannot run inside a
// transaction (making and dropping databases, VACUUM, ...): they run as they
// are, with the session's settings.
bool outsideTransactions(const QByteArray& sql) {
    static const QRegularExpression which(
        QStringLiteral("^\\s*((CREATE|DROP)\\s+(DATABASE|TABLESPACE)|VACUUM|ALTER\\s+SYSTEM|REINDEX\\s+"
                       "(DATABASE|SYSTEM)|CREATE\\s+(UNIQUE\\s+)?INDEX\\s+CONCURRENTLY)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    return which.match(QString::fromUtf8(sql)).hasMatch();
}

// The same as statements, run first on every new connection; SET ROLE NONE
// undoes a role a login's settings would switch to.
QByteArray sessionStatements(int lockTimeoutMs) {
    QByteArrayList calls;
    for (const SessionSetting& setting : sessionSettings(lockTimeoutMs))
        calls << QByteArrayLiteral("pg_catalog.set_config('") + setting.name + QByteArrayLiteral("', '") +
                     setting.value + QByteArrayLiteral("', false)");
    return QByteArrayLiteral("SELECT ") + calls.join(", ") + QByteArrayLiteral("; SET ROLE NONE");
}

// A value for the server: UTF-8 without NUL characters (no text column of
// PostgreSQL can hold one).
QByteArray serverText(const QString& text) {
    if (text.contains(QChar(0))) throw nulRefused();
    return text.toUtf8();
}

// The seconds a connection attempt may take, within the settings' range.
int timeoutOf(const ServerSettings& settings) {
    return std::clamp(settings.timeoutSeconds, ServerSettings::kMinTimeoutSeconds, ServerSettings::kMaxTimeoutSeconds);
}

// Connects with libpq's keyword and value lists, giving up once `seconds`
// have passed in all. (libpq's own connect_timeout starts again for each
// address of the host, and for its second try without SSL.) `timedOut` tells
// an attempt given up from one that failed. Null only without memory.
PGconn* connectWithin(const char* const* keys, const char* const* values, int seconds, bool* timedOut) {
    *timedOut = false;
    PGconn* conn = PQconnectStartParams(keys, values, 0);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) return conn;
    const QDeadlineTimer deadline(std::chrono::seconds{seconds});
    for (PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
         polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED;) {
        pollfd fd{PQsocket(conn), short(polling == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        const int ready = left > 0 ? ::poll(&fd, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            *timedOut = true;
            break;
        }
        polling = PQconnectPoll(conn);
    }
    return conn;
}

// True when `host` is a name (no address, no socket folder) that the
// resolver cannot turn into an address.
bool hostNotFound(const QString& host) {
    if (host.isEmpty() || host.startsWith(QLatin1Char('/')) || host.startsWith(QLatin1Char('@'))) return false;
    const QByteArray name = host.toUtf8();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int error = ::getaddrinfo(name.constData(), nullptr, &hints, &found);
    if (found) ::freeaddrinfo(found);
    return error == EAI_NONAME || error == EAI_AGAIN || error == EAI_FAIL
#ifdef EAI_NODATA
           || error == EAI_NODATA
#endif
        ;
}

class PgConnection;

class PgCursor : public Cursor {
public:
    PgCursor(PgConnection& connection, const QString& sql);
    ~PgCursor() override { clear(); }
    PgCursor(const PgCursor&) = delete;
    PgCursor& operator=(const PgCursor&) = delete;

    void bind(int index, const QString& text) override { slot(index) = serverText(text); }
    void bind(int index, qint64 number) override { slot(index) = QByteArray::number(number); }
    void bindNull(int index) override { slot(index).reset(); }
    bool step() override {
        run();
        return ++m_row < PQntuples(m_result);
    }
    void reset() override {
        clear();
        for (auto& value : m_values) value.reset();
    }
    // Column names are known once the statement has run: asking before the
    // first step runs it with the parameters bound so far.
    int columnCount() const override { return PQnfields(ran()); }
    QString columnName(int index) const override { return QString::fromUtf8(PQfname(ran(), index)); }
    QString text(int index) const override {
        if (!hasRow() || PQgetisnull(m_result, m_row, index)) return QString();
        return QString::fromUtf8(PQgetvalue(m_result, m_row, index), PQgetlength(m_result, m_row, index));
    }
    QByteArrayView utf8(int index) const override {
        if (!hasRow() || PQgetisnull(m_result, m_row, index)) return {};
        return QByteArrayView(PQgetvalue(m_result, m_row, index), PQgetlength(m_result, m_row, index));
    }
    qint64 integer(int index) const override {
        if (!hasRow() || PQgetisnull(m_result, m_row, index)) return 0;
        const char* value = PQgetvalue(m_result, m_row, index);
        if (PQftype(m_result, index) == kBoolOid) return value[0] == 't' ? 1 : 0;
        const QByteArray text = QByteArray(value).trimmed();
        bool ok = false;
        const qint64 whole = text.toLongLong(&ok);
        if (ok) return whole;
        const double real = text.toDouble(&ok);
        return ok ? qint64(real) : 0;
    }
    bool isNull(int index) const override { return !hasRow() || PQgetisnull(m_result, m_row, index); }

private:
    std::optional<QByteArray>& slot(int index) {
        if (index < 1 || index > int(m_values.size())) throw DbError(QStringLiteral("参数编号超出范围"));
        return m_values[size_t(index - 1)];
    }
    bool hasRow() const { return m_result && m_row >= 0 && m_row < PQntuples(m_result); }
    void run();
    PGresult* ran() const {
        const_cast<PgCursor*>(this)->run();
        return m_result;
    }
    void clear() {
        if (m_result) PQclear(m_result);
        m_result = nullptr;
        m_row = -1;
    }

    PgConnection& m_connection;
    QByteArray m_sql;
    std::vector<std::optional<QByteArray>> m_values;
    PGresult* m_result = nullptr;
    int m_row = -1;
};

class PgConnection : public Connection {
public:
    PgConnection(const ServerSettings& settings, const QString& password)
        : m_settings(settings), m_password(password.toUtf8()) {
        connect();
    }
    ~PgConnection() override {
        if (m_conn) PQfinish(m_conn);
    }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void exec(const QString& sql) override {
        const QByteArray text = serverText(sql);
        // A transaction lost with the connection ends here; the next action
        // connects again.
        if (m_lostInTransaction) {
            if (text == "ROLLBACK") {
                m_lostInTransaction = false;
                return;
            }
            throw DbError(lostMessage(label(), QStringLiteral("transaction lost")), 0, Failure::Connection);
        }
        PGresult* result = nullptr;
        try {
            result = execute(text, {});
        } catch (const DbError& e) {
            // A rollback that finds the connection gone has nothing left to undo.
            if (text == "ROLLBACK" && e.failure() == Failure::Connection) m_lostInTransaction = false;
            throw;
        }
        const bool rolledBack = text == "COMMIT" && qstrcmp(PQcmdStatus(result), "ROLLBACK") == 0;
        PQclear(result);
        if (rolledBack) throw DbError(QStringLiteral("事务中有语句失败,服务器已撤销本次操作的全部修改。"));
    }

    std::unique_ptr<Cursor> prepare(const QString& sql) override { return std::make_unique<PgCursor>(*this, sql); }
    int changes() const override { return m_changes; }
    void begin() override { exec(QStringLiteral("BEGIN")); }
    std::unique_ptr<BulkInsert> bulkInsert(const QString& table, const QStringList& columns) override;
    void setBusyTimeout(int ms) override {
        // Every later transaction begins with it; one under way takes it now.
        m_lockTimeoutMs = ms;
        if (m_conn && !m_lost && PQtransactionStatus(m_conn) == PQTRANS_INTRANS)
            exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(ms));
    }
    const Dialect& dialect() const override { return Dialect::postgres(); }
    QString where() const override { return label(); }

    /// Runs `sql` with `values` ($1, $2, … in order; nullopt is NULL): as one
    /// statement with `single` (what a prepared statement is), else as one or
    /// several separated by ";". The caller owns the result. Throws DbError.
    PGresult* execute(const QByteArray& sql, const std::vector<std::optional<QByteArray>>& values,
                      bool single = false) {
        if (m_lostInTransaction)
            throw DbError(lostMessage(label(), QStringLiteral("transaction lost")), 0, Failure::Connection);
        if (!m_conn || m_lost) connect();
        const bool inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
        PGresult* result = nullptr;
        if (!single) {
            // A new transaction (an implicit one of several statements, or
            // one the text begins) starts with its settings.
            result = PQexec(
                m_conn, inTransaction || outsideTransactions(sql) ? sql.constData() : (prelude() + sql).constData());
        } else {
            std::vector<const char*> pointers;
            std::vector<int> lengths;
            for (const auto& value : values) {
                pointers.push_back(value ? value->constData() : nullptr);
                lengths.push_back(value ? int(value->size()) : 0);
            }
            if (inTransaction)
                result = PQexecParams(m_conn, sql.constData(), int(values.size()), nullptr, pointers.data(),
                                      lengths.data(), nullptr, 0);
            else
                result = withPrelude(sql, pointers, lengths);
        }
        checked(result, inTransaction);
        m_changes = QByteArray(PQcmdTuples(result)).toInt();
        return result;
    }

    /// Throws DbError unless `result` succeeded; a result of a connection that
    /// broke marks it lost (and the transaction with it). Frees a failed result.
    void checked(PGresult* result, bool inTransaction) {
        const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_COPY_IN ||
            status == PGRES_EMPTY_QUERY)
            return;
        const QString why = serverWords(result ? PQresultErrorMessage(result) : PQerrorMessage(m_conn));
        const QString state = result ? serverWords(PQresultErrorField(result, PG_DIAG_SQLSTATE)) : QString();
        if (result) PQclear(result);
        if (PQstatus(m_conn) != CONNECTION_OK || state.isEmpty()) {
            m_lost = true;
            m_lostInTransaction = inTransaction;
            throw DbError(lostMessage(label(), why.isEmpty() ? QStringLiteral("no answer") : why), 0,
                          Failure::Connection);
        }
        DbError error = statementError(label(), role(), state, why);
        // The server ended the session (shut down, or the administrator ended
        // it): the connection is gone although libpq has not seen it close.
        if (error.failure() == Failure::Connection) {
            m_lost = true;
            m_lostInTransaction = inTransaction;
        }
        throw error;
    }

    // The transaction's settings as statements of one text, before another.
    QByteArray prelude() const {
        QByteArray text;
        for (const QByteArray& statement : transactionPrelude(m_lockTimeoutMs)) text += statement + "; ";
        return text;
    }

    // One statement with parameters outside a transaction: sent in one
    // pipeline after the settings, without a Sync between them, so that
    // all run as one transaction (committed at the Sync) in one round trip.
    // The result of the statement, or of the first that failed.
    PGresult* withPrelude(const QByteArray& sql, const std::vector<const char*>& pointers,
                          const std::vector<int>& lengths) {
        const std::vector<QByteArray> prelude = transactionPrelude(m_lockTimeoutMs);
        if (PQenterPipelineMode(m_conn) != 1) return nullptr;
        bool sent = true;
        for (const QByteArray& statement : prelude)
            sent = sent && PQsendQueryParams(m_conn, statement.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        sent = sent && PQsendQueryParams(m_conn, sql.constData(), int(pointers.size()), nullptr, pointers.data(),
                                         lengths.data(), nullptr, 0);
        sent = sent && PQpipelineSync(m_conn);
        if (!sent) {
            PQexitPipelineMode(m_conn);
            return nullptr;
        }
        PGresult* kept = nullptr;
        const size_t statements = prelude.size() + 1;
        for (size_t i = 0; i < statements; ++i) {
            PGresult* result = PQgetResult(m_conn);
            if (!result) break;
            const ExecStatusType status = PQresultStatus(result);
            // The first failure explains the rest, which the server skipped.
            const bool failed = status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK;
            if ((i + 1 == statements && !kept) || (failed && !kept && status != PGRES_PIPELINE_ABORTED)) {
                kept = result;
            } else {
                PQclear(result);
            }
            // Each statement's results end with a null one.
            while (PGresult* extra = PQgetResult(m_conn)) {
                if (PQresultStatus(extra) == PGRES_PIPELINE_SYNC) {
                    PQclear(extra);
                    break;
                }
                PQclear(extra);
            }
        }
        // The Sync's own result, then back to one statement at a time.
        while (PGresult* rest = PQgetResult(m_conn)) {
            const bool sync = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
            PQclear(rest);
            if (sync || PQstatus(m_conn) != CONNECTION_OK) break;
        }
        PQexitPipelineMode(m_conn);
        return kept;
    }

    PGconn* handle() { return m_conn; }
    void markLost(bool inTransaction) {
        m_lost = true;
        m_lostInTransaction = inTransaction;
    }
    QString label() const { return m_settings.label(); }

private:
    QString role() const { return m_settings.user.isEmpty() ? QString::fromUtf8(qgetenv("USER")) : m_settings.user; }

    // The parameters of a connection, as libpq's keyword and value lists;
    // every value passes as it is, never parsed as a connection string.
    struct Parameters {
        std::vector<QByteArray> keys;
        std::vector<QByteArray> values;
        void add(const char* key, const QByteArray& value) {
            keys.emplace_back(key);
            values.push_back(value);
        }
        std::vector<const char*> pointers(const std::vector<QByteArray>& of) const {
            std::vector<const char*> out;
            for (const QByteArray& item : of) out.push_back(item.constData());
            out.push_back(nullptr);
            return out;
        }
    };

    Parameters parameters(bool withPassword) const {
        const QByteArray timeout = QByteArray::number(std::max(2, timeoutOf(m_settings)));
        Parameters p;
        p.add("host", m_settings.host.toUtf8());
        p.add("port", QByteArray::number(m_settings.port));
        p.add("dbname", m_settings.database.toUtf8());
        if (!m_settings.user.isEmpty()) p.add("user", m_settings.user.toUtf8());
        if (withPassword && !m_password.isEmpty()) p.add("password", m_password);
        p.add("application_name", "qbank");
        p.add("client_encoding", "UTF8");
        p.add("connect_timeout", timeout);
        // A link cut in the middle of a statement counts as lost after the
        // timeout, instead of leaving the program waiting for TCP to give up.
        p.add("keepalives", "1");
        p.add("keepalives_idle", timeout);
        p.add("keepalives_interval", "1");
        p.add("keepalives_count", "3");
        p.add("tcp_user_timeout", QByteArray::number(std::max(2, timeoutOf(m_settings)) * 1000));
        p.add("options", sessionOptions(m_lockTimeoutMs));
        if (!m_settings.sslMode.isEmpty()) p.add("sslmode", m_settings.sslMode.toUtf8());
        if (!m_settings.sslRootCert.isEmpty()) p.add("sslrootcert", m_settings.sslRootCert.toUtf8());
        return p;
    }

    void connect() {
        if (m_conn) PQfinish(m_conn);
        m_conn = nullptr;
        const Parameters p = parameters(true);
        const auto keys = p.pointers(p.keys);
        const auto values = p.pointers(p.values);
        bool timedOut = false;
        PGconn* conn = connectWithin(keys.data(), values.data(), timeoutOf(m_settings), &timedOut);
        if (!conn) throw DbError(QStringLiteral("内存不足,无法连接服务器 %1").arg(label()), 0, Failure::Connection);
        if (PQstatus(conn) != CONNECTION_OK) {
            const DbError error = connectError(conn, timedOut);
            PQfinish(conn);
            throw error;
        }
        // Notices (a name skipped by IF EXISTS, a cut identifier) are no
        // errors: the store says what matters itself.
        PQsetNoticeProcessor(
            conn, [](void*, const char*) {}, nullptr);
        PGresult* reset = PQexec(conn, sessionStatements(m_lockTimeoutMs).constData());
        const bool resetDone = PQresultStatus(reset) == PGRES_COMMAND_OK;
        const QString why = serverWords(resetDone ? "" : PQresultErrorMessage(reset));
        PQclear(reset);
        if (!resetDone) {
            const bool lost = PQstatus(conn) != CONNECTION_OK;
            PQfinish(conn);
            if (lost) throw DbError(lostMessage(label(), why), 0, Failure::Connection);
            throw DbError(QStringLiteral("服务器 %1 不接受程序的会话设置,无法使用。(%2)").arg(label(), why), 0,
                          Failure::Connection);
        }
        m_conn = conn;
        m_lost = false;
        m_lostInTransaction = false;
    }

    // Why a connection could not be made: a host name that names no computer
    // is told apart first; an attempt given up after the timeout is a server
    // that does not answer (asking again would cost the timeout once more);
    // otherwise the server's state (asked without a password) tells an
    // unreachable server from a refused login.
    DbError connectError(PGconn* conn, bool timedOut) const {
        const QString server = label();
        const QString why =
            timedOut ? QStringLiteral("%1 秒内没有应答").arg(timeoutOf(m_settings)) : serverWords(PQerrorMessage(conn));
        const auto unreachable = [&] {
            return DbError(QStringLiteral("无法连接服务器 %1(端口 %2):服务器没有开启,或网络不通。"
                                          "请检查网络连接,或请老师确认服务器已开启。(%3)")
                               .arg(server)
                               .arg(m_settings.port)
                               .arg(why),
                           0, Failure::Connection);
        };
        if (timedOut) return unreachable();
        if (hostNotFound(m_settings.host))
            return DbError(QStringLiteral("无法连接服务器 %1:找不到名为“%2”的服务器(这个主机名无法解析为地址)。"
                                          "请检查 server.ini 中的 host= 是否写对,或者改写服务器的 IP 地址。(%3)")
                               .arg(server, m_settings.host, why),
                           0, Failure::Connection);
        const Parameters p = parameters(false);
        const auto keys = p.pointers(p.keys);
        const auto values = p.pointers(p.values);
        const PGPing ping = PQpingParams(keys.data(), values.data(), 0);
        if (ping == PQPING_NO_RESPONSE || ping == PQPING_NO_ATTEMPT) return unreachable();
        if (ping == PQPING_REJECT)
            return DbError(QStringLiteral("服务器 %1 正在启动或关闭,暂时不能连接,请稍后再试。(%2)").arg(server, why), 0,
                           Failure::Connection);
        if (PQconnectionNeedsPassword(conn))
            return DbError(QStringLiteral("服务器 %1 要求输入登录角色“%2”的密码。").arg(server, role()), 0,
                           Failure::Password);
        // A role that passed the password check and may still not reach the
        // database is refused below; the server's words tell them apart.
        static const QRegularExpression passwordWords(QStringLiteral("password|密码|口令"),
                                                      QRegularExpression::CaseInsensitiveOption);
        if (PQconnectionUsedPassword(conn) && passwordWords.match(why).hasMatch())
            return DbError(QStringLiteral("服务器 %1 拒绝了登录:登录角色“%2”的密码不对,或这个角色不能登录。(%3)")
                               .arg(server, role(), why),
                           0, Failure::Password);
        return DbError(QStringLiteral("服务器 %1 拒绝了连接:登录角色“%2”不能连接数据库“%3”"
                                      "(没有这个角色或数据库,或服务器不允许从这台电脑连接)。(%4)")
                           .arg(server, role(), m_settings.database, why),
                       0, Failure::Rights);
    }

    ServerSettings m_settings;
    QByteArray m_password;
    PGconn* m_conn = nullptr;
    bool m_lost = false;
    bool m_lostInTransaction = false;
    int m_changes = 0;
    int m_lockTimeoutMs = Database::kBusyTimeoutMs;
};

PgCursor::PgCursor(PgConnection& connection, const QString& sql) : m_connection(connection) {
    int count = 0;
    m_sql = serverText(serverParameters(sql, &count));
    m_values.resize(size_t(count));
}

void PgCursor::run() {
    if (m_result) return;
    m_result = m_connection.execute(m_sql, m_values, true);
}

// COPY … FROM STDIN in text form: the rows travel in large chunks, and the
// server checks them all at the end.
class PgBulkInsert : public BulkInsert {
public:
    PgBulkInsert(PgConnection& connection, const QString& table, const QStringList& columns)
        : m_connection(connection) {
        const QByteArray sql =
            serverText(QStringLiteral("COPY %1 (%2) FROM STDIN").arg(table, columns.join(QStringLiteral(", "))));
        PGresult* result = m_connection.execute(sql, {});
        PQclear(result);
        m_copying = true;
    }
    ~PgBulkInsert() override {
        if (!m_copying) return;
        // Ends the copy with an error, so that the transaction fails and the
        // connection can roll it back.
        if (PQputCopyEnd(m_connection.handle(), "cancelled") == 1) drain();
    }
    PgBulkInsert(const PgBulkInsert&) = delete;
    PgBulkInsert& operator=(const PgBulkInsert&) = delete;

    void add(const QStringList& values) override {
        for (int i = 0; i < values.size(); ++i) {
            if (i) m_buffer += '\t';
            append(values[i]);
        }
        m_buffer += '\n';
        if (m_buffer.size() >= kChunk) send();
    }

    void finish() override {
        send();
        m_copying = false;
        if (PQputCopyEnd(m_connection.handle(), nullptr) != 1) lost();
        drain(true);
    }

private:
    static constexpr qsizetype kChunk = 1 << 20;

    void append(const QString& value) {
        const QByteArray utf8 = serverText(value);
        for (const char c : utf8) {
            switch (c) {
                case '\\':
                    m_buffer += "\\\\";
                    break;
                case '\n':
                    m_buffer += "\\n";
                    break;
                case '\r':
                    m_buffer += "\\r";
                    break;
                case '\t':
                    m_buffer += "\\t";
                    break;
                default:
                    m_buffer += c;
            }
        }
    }
    void send() {
        if (m_buffer.isEmpty()) return;
        if (PQputCopyData(m_connection.handle(), m_buffer.constData(), int(m_buffer.size())) != 1) lost();
        m_buffer.clear();
    }
    [[noreturn]] void lost() {
        m_copying = false;
        m_connection.markLost(true);
        throw DbError(lostMessage(m_connection.label(), serverWords(PQerrorMessage(m_connection.handle()))), 0,
                      Failure::Connection);
    }
    // The results of the ended copy; with `check`, a failed one throws.
    void drain(bool check = false) {
        while (PGresult* result = PQgetResult(m_connection.handle())) {
            if (check) {
                m_connection.checked(result, true);
                check = false;
            }
            PQclear(result);
        }
    }

    PgConnection& m_connection;
    QByteArray m_buffer;
    bool m_copying = false;
};

std::unique_ptr<BulkInsert> PgConnection::bulkInsert(const QString& table, const QStringList& columns) {
    return std::make_unique<PgBulkInsert>(*this, table, columns);
}

}  // namespace

std::unique_ptr<Connection> openServer(const ServerSettings& server, const QString& password) {
    return std::make_unique<PgConnection>(server, password);
}

QString serverParameters(const QString& sql, int* count) {
    QString out;
    out.reserve(sql.size() + 8);
    int largest = 0;
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql.at(i);
        if (!quote.isNull()) {
            out += c;
            if (c == quote) quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            out += c;
            continue;
        }
        if (c != u'?') {
            out += c;
            continue;
        }
        qsizetype end = i + 1;
        while (end < sql.size() && sql.at(end).isDigit()) ++end;
        const int number = end > i + 1 ? sql.mid(i + 1, end - i - 1).toInt() : largest + 1;
        largest = std::max(largest, number);
        out += QLatin1Char('$') + QString::number(number);
        i = end - 1;
    }
    if (count) *count = largest;
    return out;
}

}  // namespace store::engine
