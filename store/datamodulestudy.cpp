// Where a data module's study records and assignments are: the files beside
// tk.db, or the server (the study records with a spool of their own).

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

#include "store/datamodule.h"
#include "store/pgassign.h"
#include "store/pgstudy.h"

namespace store {

QString DataModule::studyServerKey() const {
    if (!m_server) return {};
    return QStringLiteral("%1:%2/%3/%4")
        .arg(m_server->host)
        .arg(m_server->port)
        .arg(m_server->database, m_server->user);
}

QString DataModule::studySpoolPath() const {
    if (!m_server) return {};
    const QString folder = m_userFolder.isEmpty() ? m_dataFolder : m_userFolder;
    // One spool per data folder, server and login: writes are only ever
    // made where, and as whom, they were meant to be.
    const QString place =
        QDir::cleanPath(QFileInfo(m_dataFolder).absoluteFilePath()) + QLatin1Char('\n') + studyServerKey();
    const QByteArray key = QCryptographicHash::hash(place.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/spool/") + QString::fromLatin1(key) + QStringLiteral("/study.jsonl");
}

std::function<std::unique_ptr<StudyStore>(StudySync)> DataModule::studyOpener(RulesFor rulesFor) {
    if (!m_server) {
        const QString folder = m_dataFolder;
        return [folder](StudySync sync) { return openStudyStore(folder, sync); };
    }
    return [this, server = *m_server, password = m_password, spool = studySpoolPath(),
            rulesFor = std::move(rulesFor)](StudySync sync) -> std::unique_ptr<StudyStore> {
        if (sync == StudySync::EachCommit) return openStudyServer(db());
        return openSpooledStudy([server, password] { return openStudyServer(server, password); }, spool, rulesFor);
    };
}

std::function<std::unique_ptr<AssignmentStore>()> DataModule::assignOpener() const {
    if (!m_server) return [folder = m_dataFolder] { return openAssignFile(folder); };
    return [server = *m_server, password = m_password] { return openAssignServer(server, password); };
}

}  // namespace store
