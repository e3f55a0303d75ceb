#pragma once
// Which engine a test runs on. The store-level tests run twice: on database
// files (the default) and, as <test>@server with QBANK_TEST_ENGINE=server, on
// the throwaway PostgreSQL server of the test run (tests/server/testserver).
// On the server each test process has a database of its own, laid out anew
// for every program folder a test makes.

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <QtGlobal>
#include <memory>

#include "store/database.h"
#include "store/datamodule.h"
#include "store/dialect.h"
#include "store/pgassign.h"
#include "store/pglogins.h"
#include "store/serverschema.h"
#include "store/serversettings.h"
#include "tests/common/paths.h"

namespace fixture {

/// True when this run is the server run of the test.
inline bool onServer() { return qgetenv("QBANK_TEST_ENGINE") == "server"; }

/// `onFile` on the file, `onServerText` on the server: for the statements a
/// test writes itself to lay out tables as another tool would.
inline QString perEngine(const QString& onFile, const QString& onServerText) {
    return onServer() ? onServerText : onFile;
}

/// The test run's server: its folder (scripts/server layout), address and
/// port, and the port of the connection pooler beside it.
struct TestServer {
    QString folder;
    QString host;
    int port = 0;
    int poolerPort = 0;
};

/// True when this run reaches the server through its pooler (the
/// <test>@pooler runs): every connection but the administrator's to the
/// maintenance database goes through PgBouncer in transaction pooling.
inline bool throughPooler() { return qgetenv("QBANK_TEST_POOLER") == "1"; }

/// Reads the server of the run; PGPASSFILE points at its password file from
/// then on. Fails the whole process when there is none (the server tests
/// need the test_server fixture).
inline const TestServer& testServer() {
    static const TestServer server = [] {
        TestServer s;
        QFile path(testpaths::serverFile());
        if (!path.open(QIODevice::ReadOnly))
            qFatal("no test server: %s is missing", qPrintable(testpaths::serverFile()));
        s.folder = QString::fromUtf8(path.readAll()).trimmed();
        QFile conf(s.folder + QStringLiteral("/server.conf"));
        if (!conf.open(QIODevice::ReadOnly)) qFatal("no test server in %s", qPrintable(s.folder));
        for (const QByteArray& line : conf.readAll().split('\n')) {
            if (line.startsWith("port=")) s.port = line.mid(5).toInt();
            if (line.startsWith("pooler_port=")) s.poolerPort = line.mid(12).toInt();
            if (line.startsWith("listen=")) s.host = QString::fromUtf8(line.mid(7));
        }
        qputenv("PGPASSFILE", (s.folder + QStringLiteral("/pgpass")).toLocal8Bit());
        return s;
    }();
    return server;
}

/// The password of `user` in the test server's password file.
inline QString serverPassword(const QString& user) {
    QFile file(testServer().folder + QStringLiteral("/pgpass"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(':');
        if (parts.size() == 5 && QString::fromUtf8(parts[3]) == user) return QString::fromUtf8(parts[4]);
    }
    return {};
}

/// The administrator of the test server (owner of every database), and the
/// trial logins "teacher" and "student" that scripts/server makes.
inline const QString kAdmin = QStringLiteral("qbank_admin");

/// Settings for `user` on the database `database` of the test server.
inline store::ServerSettings serverSettings(const QString& user, const QString& database) {
    const TestServer& server = testServer();
    store::ServerSettings settings;
    settings.host = server.host;
    settings.port = throughPooler() && database != u"postgres" ? server.poolerPort : server.port;
    settings.user = user;
    settings.database = database;
    return settings;
}

/// This process's own database on the test server, made at the first call
/// and dropped when the process ends.
inline QString processDatabase() {
    struct Own {
        QString name = QStringLiteral("qbank_t%1").arg(QCoreApplication::applicationPid());
        Own() {
            store::Database admin(serverSettings(kAdmin, QStringLiteral("postgres")), QString());
            admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
            admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C.UTF-8' "
                                      "LC_CTYPE 'C.UTF-8'")
                           .arg(name));
        }
        ~Own() {
            try {
                store::Database admin(serverSettings(kAdmin, QStringLiteral("postgres")), QString());
                admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
            } catch (...) {
                // The run's server goes away with everything in it anyway.
            }
        }
    };
    static const Own own;
    return own.name;
}

/// A connection to this process's database as `user`.
inline std::unique_ptr<store::Database> serverConnection(const QString& user = kAdmin) {
    return std::make_unique<store::Database>(serverSettings(user, processDatabase()), QString());
}

/// Lays this process's database out anew: no banks, an empty `list`; with
/// `schema` false without base and list (a database another tool made).
inline void resetServerDatabase(bool schema = true) {
    auto admin = serverConnection();
    admin->exec(QStringLiteral("DROP SCHEMA IF EXISTS %1, %2, %3 CASCADE")
                    .arg(QLatin1String(store::server::kSchema), QLatin1String(store::server::kStudySchema),
                         QLatin1String(store::server::kAssignSchema)));
    for (const QString& statement : store::server::setupStatements()) admin->exec(statement);
    for (const QString& statement : store::server::loginStatements()) admin->exec(statement);
    for (const QString& statement : store::server::bankOrderStatements()) admin->exec(statement);
    if (!schema) admin->exec(QStringLiteral("DROP TABLE base, list"));
}

/// How a data module in a test reaches the server as `user`.
inline store::Connect serverConnect(const QString& user = kAdmin) {
    store::Connect how;
    how.server = serverSettings(user, processDatabase());
    return how;
}

/// The text a missing table's error carries on this engine.
inline QString noSuchTableText() { return perEngine(QStringLiteral("no such table"), QStringLiteral("没有表")); }

}  // namespace fixture
