// Loading the PostgreSQL plug-in on first use: the client library libpq
// first, so that its absence is named as such, then our plug-in beside it;
// or, in a program that carries the backend itself, libpq alone.
#pragma once

#include "db/postgres.h"

namespace vantor::db {

// The names the loader tries; the dynamic loader finds our plug-in through
// the RPATH of the program or library that links the database layer
// ($ORIGIN based once installed), libpq where the system keeps it.
constexpr const char* postgresClientLibrary = "libpq.so.5";
constexpr const char* postgresPluginLibrary = "libvantor_postgres.so";

// Loads the two libraries (once per process: they stay loaded, as the
// connections they make run their code) and returns the plug-in's table.
// A failure names the alias of the database that needed it, and for a
// missing client library the Debian package that brings it.
Result<const PostgresBackend*> loadPostgresBackend(const std::string& alias);

// The same with other library names, uncached, for tests of the failures.
Result<const PostgresBackend*> loadPostgresBackendFrom(const std::string& alias, const char* client,
                                                       const char* plugin);

// The backend carried in the program itself (db/postgres_builtin.cpp): a
// program that links it (vprep) loads only libpq, through a table of its
// functions, and never the plug-in.  Declared weak: in every other program
// and library these are not there (null), and loadPostgresBackend loads
// the plug-in.  The second form, uncached and with another library name,
// is for tests of the failures.
__attribute__((weak)) Result<const PostgresBackend*> loadBuiltinPostgresBackend(const std::string& alias);
__attribute__((weak)) Result<const PostgresBackend*> loadBuiltinPostgresBackendFrom(const std::string& alias,
                                                                                    const char* client);

}  // namespace vantor::db
