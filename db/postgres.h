// The PostgreSQL backend's entry point.  db/open.cpp calls it for targets
// whose location is a postgresql:// or postgres:// URI; everything else of
// the backend stays behind the Connection interface of db/db.h.
#pragma once

#include <memory>

#include "db/db.h"

namespace vantor::db {

// Connects to the server and database the target's URI names.  A database
// that does not exist is an error of kind DatabaseMissing unless `create`
// is set, in which case it is created first.  A server that cannot be
// reached is an error of kind ConnectionLost (SQLSTATE 08001).
// `created`, when given, is set when the database was created here.
Result<std::unique_ptr<Connection>> openPostgres(const Target& target, bool create, bool* created = nullptr);

// Drops the database the target's URI names (from the server's
// maintenance database), for a tool that created it and failed after.
Status dropPostgresDatabase(const Target& target);

}  // namespace vantor::db
