#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace store {

class Database;

/// Every catalogue name that is neither "base" nor "list", in the
/// catalogue's own order (the listing does not look at an entry's type).
QStringList listBanks(Database& db);

/// The names of `banks` to append to a pick list that already holds
/// `existing`: each name once, those already held skipped (exact,
/// case-sensitive comparison).
QStringList namesToAppend(const QStringList& existing, const QStringList& banks);

/// True when a table named exactly `name` exists (case-sensitive).
bool bankExists(Database& db, const QString& name);

/// Creates the bank `name` as an empty copy of `base`. Throws DbError with
/// SQLite's text when the name is taken (in any letter case) or `base` is missing.
void createBank(Database& db, const QString& name);

/// Why `name` cannot name a new bank, as a message for the user, or nothing
/// when it can. A bank name is also the name of its picture folder, so empty
/// names, "." and "..", path separators, the characters : * ? " < > | and
/// control characters are refused.
std::optional<QString> bankNameProblem(const QString& name);

}  // namespace store
