#pragma once

#include "store/engine.h"

namespace store {
struct ServerSettings;
}

namespace store::engine {

/// The connection to a PostgreSQL server through libpq (see Database).
/// `password` empty: libpq's password file, or none.
std::unique_ptr<Connection> openServer(const ServerSettings& server, const QString& password);

/// `sql` with SQLite's parameters (?, ?NNN) written as PostgreSQL's ($1, $NNN),
/// outside string literals and quoted names; `count` receives the number of
/// parameters.
QString serverParameters(const QString& sql, int* count = nullptr);

}  // namespace store::engine
