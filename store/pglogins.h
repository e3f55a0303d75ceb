#pragma once

// The logins of a classroom server beyond the two group roles: the name a
// teacher may bind to a student's login (the practice program then fills it
// in and the server refuses a result under another name from that login),
// and the lookup through which the connection pooler (PgBouncer) checks a
// login's password against the cluster without holding any password itself.

#include <QString>
#include <QStringList>
#include <optional>

namespace store {
class Database;
}

namespace store::server {

/// The bound names, one row per login, each login reading its own row only.
/// Never listed by the catalogue.
inline constexpr char kLoginSchema[] = "qbank_logins";
/// The role the pooler asks for a login's SCRAM verifier (its auth_user):
/// may log in through the cluster's own socket with peer authentication
/// only (pg_hba), and may do nothing but call the lookup.
inline constexpr char kPoolerRole[] = "qbank_pooler";
/// Owns the lookup, the one role beside the superusers that reads
/// pg_authid; never logs in, and nobody is a member of it.
inline constexpr char kPoolerLookupRole[] = "qbank_pooler_lookup";
/// The pooler's query (auth_query) for a login's verifier.
inline constexpr char kPoolerQuery[] = "SELECT usename, passwd FROM qbank_pooler.login_secret($1)";

/// The statements that make the pooler's two roles where they are missing
/// (run by a role that may create roles).
QStringList loginRoleStatements();

/// The statements that lay out the bound names and the pooler's lookup in
/// the current database (run by a superuser after setupStatements(): the
/// lookup role is given read access to pg_authid).
/// Running them again changes nothing.
QStringList loginStatements();

/// The statements that give every bank made before banks had one an index
/// on seq, the order in which a bank is read whole (the export): without
/// it the server sorts the whole bank on disk for every export. Run by a
/// superuser after setupStatements(); running them again changes nothing.
QStringList bankOrderStatements();

/// The name bound to the session's login, if any. On a server laid out
/// before the bound names existed: none. Throws DbError on a lost
/// connection.
std::optional<QString> boundName(Database& db);

/// Binds `name` (trimmed; not empty) to `login`, replacing an earlier
/// binding; false when there is no such login. Run as an administrator.
/// Throws DbError.
bool bindName(Database& db, const QString& login, const QString& name);

/// Removes the binding of `login`; false when it had none. Throws DbError.
bool unbindName(Database& db, const QString& login);

}  // namespace store::server
