// Where packages live in a database: the names of the package tables and the
// statements that create them, per backend.
#pragma once

#include <string>
#include <vector>

#include "db/db.h"

namespace vantor::db {

struct PackageTables {
    std::string packages;   // one row per program
    std::string sections;   // one row per section, its host variables encoded in it
};

// On SQLite the tables sit beside the user's own with a vantor_ prefix; on
// PostgreSQL they live in the schema vantor.
PackageTables packageTables(Backend backend);

// Creates whatever is missing of the tables (and the schema); safe to run on
// every store.
std::vector<std::string> packageTableDefinitions(Backend backend);

// The column `blocks` that tables of an earlier version lack: the
// statement that adds it, with the value their rows stand for.
std::string addBlocksColumn(Backend backend);

// The column `source_path` of the packages that tables of an earlier
// version lack, likewise (an empty path: not known).
std::string addSourcePathColumn(Backend backend);

}  // namespace vantor::db
