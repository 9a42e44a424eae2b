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

// Columns later versions added to the tables: a query of one integer that
// counts the column on the sections table (0 on tables of an earlier
// version, and where there is no table), and the statement that adds it
// with the value older rows stand for.
struct AddedColumn {
    std::string probe;
    std::string addition;
};
AddedColumn sectionsBlocksColumn(Backend backend);

}  // namespace vantor::db
