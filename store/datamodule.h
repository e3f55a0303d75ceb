#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "store/assign.h"
#include "store/bank.h"
#include "store/catalogue.h"
#include "store/database.h"
#include "store/results.h"
#include "store/resultspool.h"
#include "store/serversettings.h"
#include "store/study.h"
#include "store/studyspool.h"

namespace store {

/// Asks the user for the password of `server`; `reason` says why (the
/// server wants one, or refused the last one). Nothing on cancel.
using PasswordPrompt = std::function<std::optional<QString>(const ServerSettings& server, const QString& reason)>;

/// How a program reaches its data.
struct Connect {
    /// The server of the classroom mode; nothing: the file data/tk.db.
    std::optional<ServerSettings> server;
    /// Why the settings could not be taken (a damaged settings file): shown
    /// instead of opening anything.
    QString problem;
    /// Asked when the server wants a password that libpq's password file
    /// does not give.
    PasswordPrompt askPassword;
    /// The user's own data folder: the result rows that wait for the server
    /// go there when the data folder cannot be written (a read-only program
    /// folder). Empty: the data folder only.
    QString userFolder;
};

/// What became of a finished test's result row.
enum class ResultSaved {
    Stored,
    /// The server could not be reached: the row waits in the spool of the
    /// data folder (or of the user's own folder, when the data folder cannot
    /// be written) and is stored once the server answers again.
    Spooled,
};

/// The data module of a program: opens the one connection of the run when
/// created, on <data folder>/data/tk.db or on the server that the settings
/// name, and hands out the repository over it: the catalogue of banks, one
/// bank, the results. Forms reach the data only through these. A database
/// that cannot be opened is not fatal: the error is kept (and shown by the
/// program), and every later use of db() and of the repository fails with
/// the same message (on a server: tries to connect again), so windows still
/// open and close.
class DataModule {
public:
    /// The file below `dataFolder`.
    explicit DataModule(const QString& dataFolder);
    /// The file or the server, as `how` says.
    DataModule(const QString& dataFolder, const Connect& how);
    virtual ~DataModule();

    /// The open connection, for tools and tests; the programs' forms use the
    /// repository below. Throws DbError with the opening error when the
    /// database could not be opened (on a server, when connecting again fails).
    Database& db();
    // On a server each of these first stores the result rows waiting in the
    // spool, when there are any and the server answers: the next action
    // after the server is back.

    /// The banks of the database. Throws DbError like db().
    Catalogue catalogue();
    /// The bank stored as `name`. Throws DbError like db().
    Bank bank(const QString& name);
    /// The results of the mock tests. Throws DbError like db().
    Results results();
    bool isOpen() const { return m_db.has_value(); }
    /// Why the database could not be opened, naming the file or the server;
    /// empty when it is open.
    QString openError() const { return m_openError; }
    /// The database file, or the server as "host/库名".
    QString path() const { return m_path; }
    /// The folder whose data/ holds tk.db, and the study store beside it.
    QString dataFolder() const { return m_dataFolder; }

    /// True in the classroom mode: the data is on a server.
    bool isServer() const { return m_server.has_value(); }
    /// What the programs show of the engine in use: "服务器: host/库名", and
    /// how many result rows wait for it; empty for the file.
    QString engineText() const;

    /// Stores a finished test's result row. On a server a row that cannot
    /// reach it (Failure::Connection) goes to the spool instead, after the
    /// rows already waiting, and Spooled says so; rows waiting are stored
    /// first, in order. Throws DbError for every other failure (and when the
    /// spool cannot be written either).
    ResultSaved storeResult(const ResultRow& row);
    /// Result rows waiting in the spool.
    int spooledResults() const { return m_spooled; }
    /// Stores the rows waiting in the spool if the server answers; keeps them
    /// otherwise. Returns how many were stored. Never throws.
    int retrySpool();

    /// The study store of the program's data, for `sync` (StudySync): the
    /// file beside tk.db; on a server, for reading the server through this
    /// connection (which must outlive it), for the writing thread of a
    /// StudyQueue a connection of its own whose writes wait in the study
    /// spool while the server cannot be reached (`rulesFor` names the rules
    /// of a write made later). The function may run on another thread.
    std::function<std::unique_ptr<StudyStore>(StudySync)> studyOpener(RulesFor rulesFor = {});
    /// The study spool of this server and login below the user's own data
    /// folder (or the data folder): spool/<key>/study.jsonl. Empty for the file.
    QString studySpoolPath() const;
    /// The server and login the programs' study records go to, as a key
    /// without secrets ("host:port/库名/login"); empty for the file.
    QString studyServerKey() const;

    /// Opens the assignments of the program's data: data/assign.db beside
    /// tk.db, or the server's on a connection of its own. Each call opens a
    /// store of its own; the function may run on another thread (a window
    /// refreshing its counts there). Throws DbError.
    std::function<std::unique_ptr<AssignmentStore>()> assignOpener() const;

    /// Called after the rows waiting in the spool changed in number (a row
    /// added, rows stored), so that a window can show it.
    std::function<void()> spoolChanged;

private:
    void connectServer(const Connect& how);
    ResultSpool spool() const;

    std::optional<Database> m_db;
    QString m_dataFolder;
    QString m_userFolder;
    QString m_path;
    QString m_openError;
    std::optional<ServerSettings> m_server;
    QString m_password;  // held for reconnecting; never written anywhere
    int m_spooled = 0;
    bool m_retrying = false;
};

}  // namespace store
