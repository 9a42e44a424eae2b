// The PostgreSQL backend's entry point.  The backend is a plug-in library
// of its own (libvantor_postgres.so, over libpq), so that programs working
// on SQLite never load the PostgreSQL client library: db/open.cpp loads it
// through db/postgres_loader.h when a target's location is a postgresql://
// or postgres:// URI, and everything else of the backend stays behind the
// Connection interface of db/db.h.
#pragma once

#include <cstddef>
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

// What the plug-in hands its loader: the one symbol it exports,
// vantor_postgres_backend, is of this type.  The plug-in and its loader are
// built from the same tree; the version and the sizes catch a plug-in of
// another build that happens to lie beside ours.
struct PostgresBackend {
    int version;
    std::size_t targetSize;
    std::size_t errorSize;
    Result<std::unique_ptr<Connection>> (*open)(const Target& target, bool create, bool* created);
    Status (*dropDatabase)(const Target& target);
};
constexpr int postgresBackendVersion = 3;

}  // namespace vantor::db
