// The PostgreSQL backend's entry point, for open.cpp.  Built only with the
// CMake option VANTOR_WITH_POSTGRES.
#pragma once

#include <memory>

#include "db/db.h"

namespace vantor::db {

// Connects to the PostgreSQL database a target's URI names.  `create` asks
// for the database to be created when the server has none of that name.
Result<std::unique_ptr<Connection>> openPostgres(const Target& target, bool create);

}  // namespace vantor::db
