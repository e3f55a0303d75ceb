#pragma once
// Helpers of the process-level fault tests: the driver process, what a
// database file holds, and the state of a process that is killed.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include "store/database.h"
#include "store/sqltext.h"

namespace robustness {

/// Whether peak memory means anything: AddressSanitizer's shadow memory and
/// quarantine multiply it, so the sanitizer run leaves memory bounds out.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

/// A driver of tests/robustness run as a separate process: by default
/// robustness_driver (the real import engine and result storing).
class Driver {
public:
    explicit Driver(const QStringList& arguments, const QString& program = QStringLiteral(ROBUSTNESS_DRIVER)) {
        m_process.setProgram(program);
        m_process.setArguments(arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Driver() { kill(); }
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    QProcess& process() { return m_process; }
    bool start() {
        m_process.start();
        return m_process.waitForStarted(10000);
    }
    /// Waits for the first output line starting with `prefix` and returns it;
    /// an empty text when the process ended or the time ran out first.
    QString waitFor(const QString& prefix, int ms = 30000) {
        const QDeadlineTimer deadline(ms);
        for (;;) {
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                m_lines << line;
                if (line.startsWith(prefix)) return line;
            }
            if (deadline.hasExpired()) return {};
            if (m_process.state() == QProcess::NotRunning) {
                if (!m_process.bytesAvailable()) return {};
                continue;
            }
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        }
    }
    /// Runs to the end; true when the process exited normally with code 0.
    bool finish(int ms = 60000) {
        if (m_process.state() != QProcess::NotRunning) m_process.waitForFinished(ms);
        while (m_process.canReadLine()) m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    /// SIGKILL, as an abrupt end of the program would be.
    void kill() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }
    /// Every output line read so far.
    const QStringList& lines() const { return m_lines; }
    /// The value of the line "<key> <value>", or an empty text.
    QString value(const QString& key) const {
        for (const QString& line : m_lines)
            if (line.startsWith(key + QLatin1Char(' '))) return line.mid(key.size() + 1);
        return {};
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

/// The result of PRAGMA integrity_check ("ok" for a sound file).
inline QString integrity(const QString& dbPath) {
    store::Database db(dbPath);
    store::Query q = db.query(QStringLiteral("PRAGMA integrity_check"));
    QStringList out;
    for (; !q.eof(); q.next()) out << q.text(QStringLiteral("integrity_check"));
    return out.join(QLatin1Char('\n'));
}

/// Every object of the catalogue and every row of every table, in row id
/// order, as text: two files hold the same data exactly when their dumps
/// are equal.
inline QStringList dump(const QString& dbPath) {
    store::Database db(dbPath);
    QStringList out;
    QStringList tables;
    for (store::Query q = db.query(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")); !q.eof();
         q.next()) {
        out << q.text(QStringLiteral("type")) + u'|' + q.text(QStringLiteral("name")) + u'|' +
                   q.text(QStringLiteral("sql"));
        if (q.text(QStringLiteral("type")) == QLatin1String("table")) tables << q.text(QStringLiteral("name"));
    }
    for (const QString& table : tables) {
        store::Statement rows = db.prepare(QStringLiteral("SELECT rowid, * FROM ") + store::quoted(table) +
                                           QStringLiteral(" ORDER BY rowid"));
        while (rows.step()) {
            QString line = table;
            for (int c = 0; c < rows.columnCount(); ++c)
                line += QLatin1Char('|') + (rows.isNull(c) ? QStringLiteral("<null>") : rows.text(c));
            out << line;
        }
    }
    return out;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline qint64 rows(store::Database& db, const QString& table) {
    return db.query(QStringLiteral("SELECT count(*) FROM ") + store::quoted(table)).firstInt();
}

}  // namespace robustness
