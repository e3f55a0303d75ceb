#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace store {

class Database;

// The catalogue of banks is SQLite's own sqlite_master: every table in it
// is a bank except `base` (the template), `list` (the results) and SQLite's
// own sqlite_… tables. Names are matched the way SQLite matches them: the
// letters A-Z without regard to case, every other character exactly. So
// `LIST` is the results table and `MATH` is the bank `math`.

/// True for the names that are never banks: base and list in any letter
/// case, and every name starting with "sqlite_" in any letter case.
bool isReservedName(const QString& name);

/// Every bank: the catalogue's tables (not its indexes, views or triggers)
/// without the reserved names, in the catalogue's own order.
QStringList listBanks(Database& db);

/// The names of `banks` to append to a pick list that already holds
/// `existing`: each name once, those already held skipped (exact,
/// case-sensitive comparison).
QStringList namesToAppend(const QStringList& existing, const QStringList& banks);

/// The stored name of the bank that `name` names, or nothing: a bank named
/// exactly so; else the one SQLite itself takes for the name (A-Z without
/// case); else one whose name is the same text in another Unicode normal
/// form (it looks the same). Reserved names find nothing.
std::optional<QString> findBank(Database& db, const QString& name);

/// True when findBank() finds a bank for `name`.
bool bankExists(Database& db, const QString& name);

/// Why `name` cannot name a bank's picture folder, as a message for the
/// user, or nothing when it can: empty names, "." and "..", path
/// separators, the characters : * ? " < > | and control characters below
/// U+0020 are refused.
std::optional<QString> bankNameProblem(const QString& name);

/// Why `name` cannot name a new bank, as a message for the user, or nothing
/// when it can (no database needed): bankNameProblem(), and names that show
/// nothing (only white space of any kind), hold further control or line
/// separator characters, invisible format characters (zero-width spaces and
/// joiners, byte order marks, direction marks, overrides and isolates) or
/// unpaired surrogates, and the reserved names. Banks that exist keep their
/// names, whatever these hold.
std::optional<QString> newBankNameProblem(const QString& name);

/// newBankNameProblem(), and whether the database already holds the name (its
/// composed form, as createBank() would store it) as a bank or another
/// object, in any letter case or Unicode normal form.
std::optional<QString> newBankProblem(Database& db, const QString& name);

/// Creates a bank as an empty copy of `base` under the composed Unicode
/// form (NFC) of `name`, and returns that stored name. Throws DbError with
/// newBankProblem()'s message when the name cannot be taken, and with
/// SQLite's text (explained) when the statement fails (for instance when
/// `base` is missing).
QString createBank(Database& db, const QString& name);

}  // namespace store
