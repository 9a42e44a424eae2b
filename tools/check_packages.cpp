// Re-checking stored packages: see check_packages.h.
#include "tools/check_packages.h"

#include "db/package.h"

namespace vantor::tools {

namespace {

// Loads stored packages, has checkPackageSections try their statements against the live schema,
// and moves the outcome into one PackageCheck per package. Statements the database rejects are
// collected as problems and the run goes on, while an error from loading or checking ends it and
// drops the results gathered so far. The section check rolls back its own work, so tables made by
// one package's DDL are not there for the next.
db::Result<PackageCheck> checkOne(db::Connection& connection, db::Package& package) {
    PackageCheck check;
    check.program = package.programName;
    check.sections = package.sections.size();
    auto problems = checkPackageSections(connection, package);
    if (!problems) return problems.error();
    check.problems = std::move(*problems);
    return check;
}

}  // namespace

db::Result<std::vector<PackageCheck>> checkStoredPackages(db::Connection& connection,
                                                          const std::vector<std::string>& programs) {
    std::vector<PackageCheck> checks;
    if (programs.empty()) {
        auto packages = db::loadAllPackages(connection);
        if (!packages) return packages.error();
        for (db::Package& package : *packages) {
            auto check = checkOne(connection, package);
            if (!check) return check.error();
            checks.push_back(std::move(*check));
        }
        return checks;
    }
    for (const std::string& program : programs) {
        auto package = db::loadPackage(connection, program);
        if (!package) return package.error();
        // A program without a package gets an entry of its own instead of an error, so the names
        // after it are still checked.
        if (!package->has_value()) {
            PackageCheck missing;
            missing.program = program;
            missing.missing = true;
            checks.push_back(std::move(missing));
            continue;
        }
        auto check = checkOne(connection, **package);
        if (!check) return check.error();
        checks.push_back(std::move(*check));
    }
    return checks;
}

}  // namespace vantor::tools
