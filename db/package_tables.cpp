// The package tables' names and definitions.  Column types are the ones both
// backends understand; booleans are stored as 0 and 1.  A section's host
// variables travel in its own row (package_store.cpp encodes them): a row
// per variable made storing a large program several times slower.
#include "db/package_tables.h"

namespace vantor::db {

PackageTables packageTables(Backend backend) {
    if (backend == Backend::Postgres) return {"vantor.packages", "vantor.sections"};
    return {"vantor_packages", "vantor_sections"};
}

std::vector<std::string> packageTableDefinitions(Backend backend) {
    const PackageTables tables = packageTables(backend);
    // SQLite keeps a table keyed by its primary key in one tree instead of a
    // rowid tree and an index beside it: storing a package writes half as much.
    const std::string keyed = backend == Backend::Sqlite ? ") WITHOUT ROWID" : ")";
    std::vector<std::string> definitions;
    if (backend == Backend::Postgres) definitions.push_back("CREATE SCHEMA IF NOT EXISTS vantor");
    definitions.push_back("CREATE TABLE IF NOT EXISTS " + tables.packages +
                          " (program TEXT PRIMARY KEY, token TEXT NOT NULL,"
                          " date_format BIGINT NOT NULL, isolation BIGINT NOT NULL, blocking BIGINT NOT NULL,"
                          " option2 BIGINT NOT NULL, option3 BIGINT NOT NULL, created_at TEXT NOT NULL)");
    definitions.push_back("CREATE TABLE IF NOT EXISTS " + tables.sections +
                          " (program TEXT NOT NULL, number INTEGER NOT NULL, kind TEXT NOT NULL,"
                          " sql_text TEXT NOT NULL, statement TEXT NOT NULL, source_line BIGINT NOT NULL,"
                          " cursor_name TEXT NOT NULL, with_hold INTEGER NOT NULL, read_only INTEGER NOT NULL,"
                          " inputs TEXT NOT NULL, outputs TEXT NOT NULL,"
                          " PRIMARY KEY (program, number)" + keyed);
    return definitions;
}

}  // namespace vantor::db
