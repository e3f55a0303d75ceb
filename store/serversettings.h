#pragma once

#include <QString>

namespace store {

/// Where the server of the classroom mode is: the settings file server.ini
/// (platform::readServerSettings) names it. Never a password: that comes from
/// libpq's password file or the password box, and stays in memory.
struct ServerSettings {
    static constexpr int kDefaultPort = 5432;

    QString host;
    int port = kDefaultPort;
    QString database;
    /// The login role; empty: the operating system's user name, as libpq takes it.
    QString user;
    /// Seconds a connection attempt, or a statement on a connection that no
    /// longer answers, may take before it counts as lost; from
    /// kMinTimeoutSeconds to kMaxTimeoutSeconds.
    int timeoutSeconds = 5;
    static constexpr int kMinTimeoutSeconds = 1;
    static constexpr int kMaxTimeoutSeconds = 300;
    /// libpq's sslmode (disable, allow, prefer, require, verify-ca,
    /// verify-full); empty: libpq's default (PGSSLMODE, else prefer).
    QString sslMode;
    /// The certificate file of the authority that signed the server's
    /// certificate (verify-ca, verify-full); empty: libpq's default.
    QString sslRootCert;

    /// The server as the programs show it: "host/库名".
    QString label() const { return host + QLatin1Char('/') + database; }
};

}  // namespace store
