// Opening a database: the one place that picks the backend for a target.
#include "db/db.h"
#include "db/sqlite.h"

#ifdef VANTOR_WITH_POSTGRES
#include "db/postgres.h"
#endif

namespace vantor::db {

namespace {

Result<std::unique_ptr<Connection>> openTarget(const Target& target, bool create) {
    if (target.backend == Backend::Postgres) {
#ifdef VANTOR_WITH_POSTGRES
        return openPostgres(target, create);
#else
        // The URI is not repeated: it may hold a password.
        return Error{ErrorKind::Other, "08001",
                     "database " + target.alias + " is a PostgreSQL database: built without PostgreSQL support"};
#endif
    }
    return sqlite::openSqlite(target, create);
}

}  // namespace

Result<std::unique_ptr<Connection>> open(const Target& target) { return openTarget(target, false); }

Result<std::unique_ptr<Connection>> openOrCreate(const Target& target) { return openTarget(target, true); }

}  // namespace vantor::db
