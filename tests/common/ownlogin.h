/*
 * Makes a PostgreSQL role as administrator on construction, then hands out settings or connections
 * for this process's database under that role.
 */
#pragma once
// A login of a server test's own, in one of the server's groups, dropped when
// it goes out of scope.

#include <QCoreApplication>
#include <QString>
#include <memory>

#include "store/database.h"
#include "tests/common/engine.h"

namespace fixture {

struct OwnLogin {
    QString name;
    QString password = QStringLiteral("pw-%1-own").arg(QCoreApplication::applicationPid());
    OwnLogin(const QString& prefix, const char* group) {
        // Prefix "t" in process 4711 gives t_4711. The SQL leaves the name unquoted, so the prefix
        // must be a lower-case identifier, different for each live object.
        name = QStringLiteral("%1_%2").arg(prefix).arg(QCoreApplication::applicationPid());
        auto admin = serverConnection();
        admin->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
        admin->exec(
            QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE %3").arg(name, password, QLatin1String(group)));
    }
    ~OwnLogin() {
        // An exception leaving a destructor would end the process, so a failed drop leaves the
        // role behind.
        try {
            serverConnection()->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(name));
        } catch (...) {
        }
    }
    OwnLogin(const OwnLogin&) = delete;
    OwnLogin& operator=(const OwnLogin&) = delete;
    // serverSettings() sets no password; callers pass `password` separately, as connect() does.
    store::ServerSettings settings() const { return serverSettings(name, processDatabase()); }
    std::unique_ptr<store::Database> connect() const { return std::make_unique<store::Database>(settings(), password); }
};

}  // namespace fixture
