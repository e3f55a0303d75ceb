#pragma once
// A PostgreSQL server of a test's own (scripts/server init in a temporary
// folder), for tests that stop and start it; stopped when it goes. While it
// lives, its logins' passwords are found through PGPASSFILE.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include "store/datamodule.h"
#include "tests/common/paths.h"

namespace fixture {

// Runs scripts/server with `args`; true when it succeeded.
inline bool serverScript(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BUILD_DIR"), QFileInfo(testpaths::appDir()).path());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(testpaths::sourceDir() + QStringLiteral("/scripts/server"), args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

class OwnServer {
public:
    OwnServer() {
        // The server's user (postgres, when the test runs as root) must reach it.
        QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ExeOther | QFile::ExeGroup);
        m_ready =
            serverScript({QStringLiteral("init"), folder(), QStringLiteral("--throwaway"), QStringLiteral("--quiet")});
        QFile conf(folder() + QStringLiteral("/server.conf"));
        if (!m_ready || !conf.open(QIODevice::ReadOnly)) return;
        for (const QByteArray& line : conf.readAll().split('\n'))
            if (line.startsWith("port=")) m_port = line.mid(5).toInt();
        m_passFile = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", (folder() + QStringLiteral("/pgpass")).toLocal8Bit());
    }
    ~OwnServer() {
        if (!m_ready) return;
        serverScript({QStringLiteral("stop"), folder()});
        qputenv("PGPASSFILE", m_passFile);
    }
    OwnServer(const OwnServer&) = delete;
    OwnServer& operator=(const OwnServer&) = delete;

    bool ready() const { return m_ready && m_port > 0; }
    QString folder() const { return m_dir.path() + QStringLiteral("/server"); }
    bool stop() const { return serverScript({QStringLiteral("stop"), folder()}); }
    bool start() const { return serverScript({QStringLiteral("start"), folder()}); }

    // How a program reaches its database `qbank` as `user`.
    store::Connect connect(const QString& user) const {
        store::Connect how;
        how.server.emplace();
        how.server->host = QStringLiteral("127.0.0.1");
        how.server->port = m_port;
        how.server->database = QStringLiteral("qbank");
        how.server->user = user;
        return how;
    }

private:
    QTemporaryDir m_dir;
    bool m_ready = false;
    int m_port = 0;
    QByteArray m_passFile;
};

}  // namespace fixture
