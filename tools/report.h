// What vbind writes: a line per failing statement (program, section,
// source line, sqlcode, SQLSTATE and message, then the statement), and a
// summary per package and per run.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "db/package.h"
#include "tools/bind_package.h"
#include "tools/check_packages.h"

namespace vantor::tools {

void writeProblem(std::ostream& out, const std::string& program, const SectionProblem& problem);

void writeBindReport(std::ostream& out, const db::Package& package, const std::string& alias,
                     const BindResult& result);

void writeCheckReport(std::ostream& out, const std::string& alias, const std::vector<PackageCheck>& checks);

}  // namespace vantor::tools
