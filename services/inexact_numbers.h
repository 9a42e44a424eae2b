// The warning for a statement that writes a character host variable into a
// column of exact numbers that the database keeps only as a double: the
// text of a wide decimal goes in whole and reads back rounded, without any
// error, so the precompiler says it where the statement stands.
#pragma once

#include <string>

#include "db/db.h"
#include "db/package.h"
#include "services/checker.h"

namespace vantor::services {

// The warning for an INSERT or UPDATE section that gives a character host
// variable, as a column's whole value, to a column `connection` keeps
// inexactly; empty when it gives none (or the catalog cannot tell).
// The table's columns are asked of `shapes`, which asks the connection
// once per table.
std::string inexactNumberWarning(db::Connection& connection, const db::Section& section, const std::string& alias,
                                 StatementShapes& shapes);

}  // namespace vantor::services
