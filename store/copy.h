#pragma once

#include <QString>
#include <functional>

namespace store {

class Database;

/// What copyDatabase() copied.
struct CopyReport {
    int banks = 0;
    qint64 questions = 0;
    qint64 results = 0;
};

/// Copies every bank of `from` (its rows in their stored order) and every
/// row of `list` (in the order they were added) into `to`, which must hold
/// base and list and none of the banks yet: a file into a server, or a
/// server into a new file. Bank names stay exactly as they are; a name `to`
/// cannot hold (too long for a server, or taken there in any letter case)
/// stops the copy before anything is written. All in one transaction of
/// `to`: on any error `to` is as before. `progress` (if set) hears each bank's
/// name before it is copied. Throws DbError.
CopyReport copyDatabase(Database& from, Database& to, const std::function<void(const QString& bank)>& progress = {});

}  // namespace store
