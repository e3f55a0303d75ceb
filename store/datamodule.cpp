/*
 * Opens the program's database, file or server, and hands out catalogue, bank and results objects
 * over that one connection. A failed opening leaves m_db empty and its reason in m_openError,
 * which db() later throws; on a server db() first tries to connect again. Result rows that cannot
 * reach the server wait in a spool, and m_spooled mirrors their number. The repository calls try
 * to empty that spool before they do their own work.
 */
#include "store/datamodule.h"

#include <QUuid>

#include "store/paths.h"

namespace store {

DataModule::DataModule(const QString& dataFolder) : m_dataFolder(dataFolder), m_path(databasePath(dataFolder)) {
    try {
        m_db.emplace(m_path);
    } catch (const DbError& e) {
        m_openError = e.message();
    }
}

DataModule::DataModule(const QString& dataFolder, const Connect& how) : m_dataFolder(dataFolder) {
    if (!how.problem.isEmpty()) {
        // Neither m_server nor m_path is set on this way out, so db() makes no attempt to connect
        // and throws this problem.
        m_openError = how.problem;
        return;
    }
    if (!how.server) {
        m_path = databasePath(dataFolder);
        try {
            m_db.emplace(m_path);
        } catch (const DbError& e) {
            m_openError = e.message();
        }
        return;
    }
    m_server = how.server;
    m_userFolder = how.userFolder;
    m_path = m_server->label();
    // Counted before connecting, because retrySpool() returns at once while m_spooled is 0. The
    // user folder must be set by now, since spool() uses it.
    m_spooled = spool().count();
    connectServer(how);
    // Rows kept by an earlier run go first, before anything new.
    if (m_db) retrySpool();
}

DataModule::~DataModule() = default;

ResultSpool DataModule::spool() const { return ResultSpool(m_dataFolder, m_userFolder); }

void DataModule::connectServer(const Connect& how) {
    // libpq's password file first; the box only when the server asks.
    for (QString password = m_password;;) {
        try {
            m_db.emplace(*m_server, password);
            m_db->setPictureFolder(m_dataFolder);
            // Kept only once the server accepted it, so db() never reconnects with a refused
            // answer.
            m_password = password;
            m_openError.clear();
            return;
        } catch (const DbError& e) {
            m_openError = e.message();
            if (e.failure() != Failure::Password || !how.askPassword) return;
            const std::optional<QString> answer = how.askPassword(*m_server, e.message());
            if (!answer) return;
            password = *answer;
        }
    }
}

Database& DataModule::db() {
    if (!m_db && m_server) {
        // The server did not answer at the start: try again at each use.
        try {
            m_db.emplace(*m_server, m_password);
            m_db->setPictureFolder(m_dataFolder);
            m_openError.clear();
        } catch (const DbError& e) {
            // A server that is still unreachable leaves the earlier message in place. The
            // exception goes on either way, as storeResult() decides by its failure kind.
            if (e.failure() != Failure::Connection) m_openError = e.message();
            throw;
        }
    }
    if (!m_db) throw DbError(m_openError);
    return *m_db;
}

Catalogue DataModule::catalogue() {
    retrySpool();
    return Catalogue(db());
}

Bank DataModule::bank(const QString& name) {
    retrySpool();
    return Bank(db(), name);
}

Results DataModule::results() {
    retrySpool();
    return Results(db());
}

QString DataModule::engineText() const {
    if (!m_server) return {};
    QString text = QStringLiteral("服务器: ") + m_server->label();
    if (m_spooled > 0) text += QStringLiteral("(%1条成绩待存入服务器)").arg(m_spooled);
    return text;
}

ResultSaved DataModule::storeResult(const ResultRow& row) {
    if (!m_server) {
        results().add(row);
        return ResultSaved::Stored;
    }
    const ResultSpool spool = this->spool();
    // One key serves both the direct attempt and the spooled entry, so the two name the same
    // result even if the connection broke after the row was sent.
    const ResultSpool::Entry entry{row, QUuid::createUuid().toString(QUuid::WithoutBraces)};
    // Rows kept earlier go first, so the results stay in the order the tests
    // ended.
    if (m_spooled > 0) retrySpool();
    // With 2 rows waiting and only 1 stored by the retry, m_spooled is 1 and the new row queues
    // behind it instead of overtaking.
    if (m_spooled == 0) {
        try {
            results().add(row, entry.key);
            return ResultSaved::Stored;
        } catch (const DbError& e) {
            if (e.failure() != Failure::Connection) throw;
        }
    }
    spool.append(entry);
    m_spooled = spool.count();
    if (spoolChanged) spoolChanged();
    return ResultSaved::Spooled;
}

int DataModule::retrySpool() {
    // m_retrying stops a nested call from starting a second pass over the same spool.
    if (!m_server || m_spooled == 0 || m_retrying) return 0;
    m_retrying = true;
    const ResultSpool spool = this->spool();
    int stored = 0;
    try {
        // Built from db() directly, because results() would call back into this method. A failed
        // reconnection lands in the same catch.
        stored = spool.storeInto(Results(db()));
    } catch (const std::exception&) {
        // Kept for the next try.
    }
    m_retrying = false;
    const int before = m_spooled;
    // Recounted from the spool, since an exception leaves `stored` at 0 however far the pass got.
    m_spooled = spool.count();
    if (m_spooled != before && spoolChanged) spoolChanged();
    return stored;
}

}  // namespace store
