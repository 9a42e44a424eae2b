// Re-checking the packages a database holds against its schema as it is
// now, so that a schema change can be judged before the programs run.
#pragma once

#include <string>
#include <vector>

#include "db/db.h"
#include "tools/section_check.h"

namespace vantor::tools {

struct PackageCheck {
    std::string program;
    bool missing = false;  // a program asked for has no package here
    std::size_t sections = 0;
    std::vector<SectionProblem> problems;

    bool passes() const { return !missing && problems.empty(); }
};

// Checks the packages of `programs` (upper-case names), or every package
// when the list is empty, each on its own and in the order asked (else in
// program-name order).  Nothing is changed in the database.
db::Result<std::vector<PackageCheck>> checkStoredPackages(db::Connection& connection,
                                                          const std::vector<std::string>& programs);

}  // namespace vantor::tools
