// The one symbol the PostgreSQL plug-in exports: the table its loader
// (db/postgres_loader.cpp) looks up after dlopen.
#include "db/postgres.h"

extern "C" __attribute__((visibility("default"))) const vantor::db::PostgresBackend vantor_postgres_backend = {
    vantor::db::postgresBackendVersion, sizeof(vantor::db::Target), sizeof(vantor::db::Error),
    &vantor::db::openPostgres, &vantor::db::dropPostgresDatabase};
