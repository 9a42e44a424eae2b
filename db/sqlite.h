// The SQLite backend's entry point, for open.cpp.
#pragma once

#include <memory>

#include "db/db.h"

namespace vantor::db::sqlite {

// Opens the SQLite file a target names; creates it only when `create` is set.
Result<std::unique_ptr<Connection>> openSqlite(const Target& target, bool create);

}  // namespace vantor::db::sqlite
