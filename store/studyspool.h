#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "store/study.h"

namespace store {

/// Rules that a write kept in a spool can name: `key` says which rules they
/// are, so that the write, made later, runs the same rules again.
StudyStore::Rules namedRules(const QString& key, StudyStore::Rules rules);
/// The key of rules made by namedRules(); empty for others.
QString rulesKey(const StudyStore::Rules& rules);
/// The rules a key names (the program's own); nothing for a key it does
/// not know.
using RulesFor = std::function<StudyStore::Rules(const QString& key)>;

/// The writing store of a StudyQueue on a server that keeps every write
/// while the server cannot be reached: each batch becomes one write with an
/// ID of its own; one that cannot reach the server (Failure::Connection) is
/// appended to the spool file at `spoolPath` (synced) and made once the
/// server answers again, before any later write, in order, also by a later
/// run of the program. The server keeps the IDs of the writes made
/// (claimWrite()), so a write whose commit was lost on the way is not made
/// twice. `open` opens the server's store; it is called again after it
/// failed. Only the write operations and batch() are for use; the readings
/// go to the server.
std::unique_ptr<StudyStore> openSpooledStudy(std::function<std::unique_ptr<StudyStore>()> open,
                                             const QString& spoolPath, RulesFor rulesFor);

/// The number of writes waiting in the spool file at `spoolPath`.
int spooledStudyWrites(const QString& spoolPath);

}  // namespace store
