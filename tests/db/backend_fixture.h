// The fixture of the database layer's contract: the tests that every
// backend must pass are compiled twice from one source, for SQLite
// (db_test) and for PostgreSQL (db_postgres_test, with
// VANTOR_TEST_ON_POSTGRES), and BackendTest is the fresh database of the
// backend the program was built for.  What only one backend does lives in
// its own sqlite_* or postgres_* tests.
#pragma once

#ifdef VANTOR_TEST_ON_POSTGRES
#include "pg_fixture.h"
#else
#include "temp_database.h"
#endif

namespace vantor::db::testing {

#ifdef VANTOR_TEST_ON_POSTGRES
using BackendTest = PgTest;
#else
using BackendTest = DatabaseTest;
#endif

}  // namespace vantor::db::testing
