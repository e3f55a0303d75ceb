#pragma once

// The study store on the classroom server: its tables in the schema of the
// study records, each row owned by the login that wrote it (row-level
// security), and the store opened on a server connection.

#include <QStringList>
#include <memory>

#include "store/study.h"

namespace store {

class Database;
struct ServerSettings;

namespace server {

/// The statements that lay out the study records in kStudySchema (part of
/// setupStatements(); running them again changes nothing): one table per
/// kind of record as on the file, each row carrying the login that wrote it.
/// A login reads and writes only its own rows; a teacher reads every row of
/// the database (the class's statistics). The functions that rename and
/// delete banks take the banks' entries with them.
QStringList studyStatements();

}  // namespace server

/// The study store on the server of `server`, on a connection of its own as
/// that login. Throws DbError (Failure::Connection when it cannot be
/// reached), and names the setup to run when the server has no study tables.
std::unique_ptr<StudyStore> openStudyServer(const ServerSettings& server, const QString& password);
/// The study store on the open server connection `db` (which outlives it).
std::unique_ptr<StudyStore> openStudyServer(Database& db);

}  // namespace store
