#pragma once

#include "store/engine.h"

namespace store::engine {

/// The connection to a SQLite database file at `path` (see Database).
std::unique_ptr<Connection> openSqlite(const QString& path);

}  // namespace store::engine
