// Creating a package from a bind file in a database: every section checked
// there first, the package stored only when all pass, replacing an earlier
// package of the same program in the same transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "tools/section_check.h"

namespace vantor::tools {

// Package options that replace the bind file's.
struct BindOverrides {
    std::optional<uint32_t> isolation;
    std::optional<uint32_t> blocking;
};

struct BindResult {
    std::vector<SectionProblem> rejected;  // nothing was stored when not empty
    bool stored = false;
    bool replaced = false;  // an earlier package of the program was there
};

// The checks and the store run in one transaction, so the package that
// lands was checked against exactly the schema it lands in, and a failure
// anywhere leaves the database (and an earlier package) as it was.  An
// Error means the bind could not be carried out, as opposed to statements
// the database rejects.
db::Result<BindResult> bindPackage(db::Connection& connection, db::Package package, const BindOverrides& overrides);

// Whether a package read from a file can be stored: the program name and
// token the run-time will compare against.  Empty when it can.
std::string packageDefect(const db::Package& package);

}  // namespace vantor::tools
