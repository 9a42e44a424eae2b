// Opening a database: the one place that picks the backend for a target.
#include <sys/stat.h>

#include <cstdio>

#include "db/db.h"
#include "db/sqlite.h"

#ifdef VANTOR_WITH_POSTGRES
#include "db/postgres_loader.h"
#endif

namespace vantor::db {

namespace {

Result<std::unique_ptr<Connection>> openTarget(const Target& target, bool create, bool* created) {
    if (created != nullptr) *created = false;
    if (target.backend == Backend::Postgres) {
#ifdef VANTOR_WITH_POSTGRES
        // The plug-in, and libpq with it, is loaded by the first PostgreSQL
        // target: a program on SQLite never pays for the client library.
        auto backend = loadPostgresBackend(target.alias);
        if (!backend) return backend.error();
        return (*backend)->open(target, create, created);
#else
        // The URI is not repeated: it may hold a password.
        return Error{ErrorKind::Other, "08001",
                     "database " + target.alias + " is a PostgreSQL database: built without PostgreSQL support"};
#endif
    }
    if (created != nullptr && create) {
        struct stat info {};
        *created = stat(target.location.c_str(), &info) != 0;
    }
    return sqlite::openSqlite(target, create);
}

}  // namespace

Result<std::unique_ptr<Connection>> open(const Target& target) { return openTarget(target, false, nullptr); }

Result<std::unique_ptr<Connection>> openOrCreate(const Target& target, bool* created) {
    return openTarget(target, true, created);
}

Status removeCreatedDatabase(const Target& target) {
    if (target.backend == Backend::Postgres) {
#ifdef VANTOR_WITH_POSTGRES
        auto backend = loadPostgresBackend(target.alias);
        if (!backend) return backend.error();
        return (*backend)->dropDatabase(target);
#else
        return Error{ErrorKind::Other, "08001", "built without PostgreSQL support"};
#endif
    }
    if (std::remove(target.location.c_str()) != 0)
        return Error{ErrorKind::Other, "58030", "cannot remove " + target.location};
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::remove((target.location + suffix).c_str());
    return Status();
}

}  // namespace vantor::db
