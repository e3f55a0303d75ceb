#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

#include "store/bank.h"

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

/// The names of `banks` to append to a pick list that already holds
/// `existing`: each name once, those already held skipped (exact,
/// case-sensitive comparison).
QStringList namesToAppend(const QStringList& existing, const QStringList& banks);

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

/// The banks of one database: listing them, finding the bank a typed name
/// means, and creating one. Every statement on the catalogue is here. A
/// Catalogue is a view on the connection and holds nothing else; it is
/// cheap to make for each use.
/// Makes the bank `name`, exactly so named (nothing is checked), as an empty
/// copy of `base`, inside the caller's transaction, which has locked the
/// catalogue (Dialect::lockCatalogue). Throws DbError.
void createBankTable(Database& db, const QString& name);

class Catalogue {
public:
    explicit Catalogue(Database& db) : m_db(db) {}

    /// Every bank: the catalogue's tables (not its indexes, views or
    /// triggers) without the reserved names, in the catalogue's own order.
    /// Throws DbError.
    QStringList banks() const;

    /// The stored name of the bank that `name` names, or nothing: a bank named
    /// exactly so; else the one SQLite itself takes for the name (A-Z without
    /// case); else one whose name is the same text in another Unicode normal
    /// form (it looks the same). Reserved names find nothing. Throws DbError.
    std::optional<QString> find(const QString& name) const;

    /// True when find() finds a bank for `name`. Throws DbError.
    bool exists(const QString& name) const;

    /// The bank find() finds for `name`, under its stored name, or nothing.
    /// Throws DbError.
    std::optional<Bank> open(const QString& name) const;

    /// newBankNameProblem(), and whether the database already holds the name
    /// (its composed form, as create() would store it) as a bank or another
    /// object, in any letter case or Unicode normal form. Throws DbError.
    std::optional<QString> newBankProblem(const QString& name) const;

    /// Creates a bank as an empty copy of `base` under the composed Unicode
    /// form (NFC) of `name`, and returns that stored name. Throws DbError with
    /// newBankProblem()'s message when the name cannot be taken, and with
    /// SQLite's text (explained) when the statement fails (for instance when
    /// `base` is missing).
    QString create(const QString& name) const;

    /// Renames the bank stored as `from` to the composed form of `to`, in one
    /// immediate transaction: the table, the 图片 values of its rows that lie
    /// in its picture folder ("from\…" or "from/…" become "to\…") and the
    /// 题库 of its results in `list`, and on a server the mapping of its
    /// pictures (ServerPictures::renameBank). `beforeCommit` runs inside the
    /// transaction after the statements (the caller moves the picture folder
    /// there); when it throws, nothing is renamed. Returns the new stored name.
    /// Throws DbError: "题库“…”不存在" when `from` is no bank, newBankProblem()'s
    /// message when `to` cannot be taken, or the explained failure.
    QString rename(const QString& from, const QString& to, const std::function<void()>& beforeCommit = {}) const;

    /// Deletes the bank stored as `name` (its table); its results in `list`
    /// stay, as records of tests taken. On a server the mapping of its
    /// pictures goes in the same transaction (ServerPictures::dropBank).
    /// Throws DbError ("题库“…”不存在" when it is no bank).
    void remove(const QString& name) const;

private:
    struct Entry {
        QString type;  // table, index, view or trigger
        QString name;
    };
    QList<Entry> entries() const;

    Database& m_db;
};

}  // namespace store
