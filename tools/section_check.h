// Checking the sections of one package against a database with the
// services' own checker, as the bind tool does before it stores a package
// and when it re-checks stored ones.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "services/failure.h"

namespace vantor::tools {

// A section the database no longer (or not yet) accepts.
struct SectionProblem {
    uint16_t section = 0;
    uint32_t sourceLine = 0;
    std::string statement;
    services::Failure failure;
};

// Checks every section in order.  The program's own DDL sections run, so
// that later sections see the tables they create; a section that names a
// table missing at its place, which the package's DDL creates further down
// or dropped before it, is checked after all the others, as the services
// check it (services/program_tables.h).  The DDL is undone before
// this returns: the database is left as it was.  Runs inside the caller's
// transaction when there is one (then only the checks' work is undone),
// else in a transaction of its own.  Each section's read-only flag is set
// from what the database says.  An Error means the checks could not run
// at all (the connection failed), not that a section failed.
db::Result<std::vector<SectionProblem>> checkPackageSections(db::Connection& connection, db::Package& package);

}  // namespace vantor::tools
