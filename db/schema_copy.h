// A private copy of a SQLite database's schema, without its rows, in memory:
// the precompiler services check a program's DDL against it, so that the
// user's database is never locked for a whole precompilation.
#pragma once

#include <memory>

#include "db/db.h"

namespace vantor::db {

// Copies the tables, indexes, views and triggers of `source` (a SQLite
// connection) into a new in-memory database, in one read of the schema.
// An error says why the schema cannot be copied: a virtual table (its
// module and its shadow tables belong to the database), a definition the
// copy refuses (an application's collation or function), any other
// backend than SQLite.
Result<std::unique_ptr<Connection>> copySchema(Connection& source, const std::string& alias);

}  // namespace vantor::db
