#pragma once

// The assignments on the classroom server: their schema, in which the
// server keeps the rules (a student starts, answers and hands in only
// through the functions of the layout, sees only its own attempts, and
// reads the key of a paper only when the rules allow it), and the store
// opened on a server connection.

#include <QStringList>
#include <memory>

#include "store/assign.h"

namespace store {

struct ServerSettings;

namespace server {

/// The schema of the assignments. Never listed by the catalogue.
inline constexpr char kAssignSchema[] = "qbank_assign";

/// The statements that lay out the assignments in kAssignSchema (part of
/// setupStatements(); running them again changes nothing).
QStringList assignStatements();

}  // namespace server

/// The assignments on the server of `server`, on a connection of its own as
/// that login. Throws DbError (Failure::Connection when it cannot be
/// reached), and names the setup to run when the server has no such schema.
std::unique_ptr<AssignmentStore> openAssignServer(const ServerSettings& server, const QString& password);

}  // namespace store
