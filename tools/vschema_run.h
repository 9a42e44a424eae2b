// The vschema program as a function of its arguments: applies an SQL
// script (a schema) to the database an alias names, in one transaction,
// and with --create makes the database first.  The build uses it to make
// the scratch database that programs are precompiled against.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantor::tools {

extern const char* const schemaUsage;

// Arguments without the program's name.  0 when the script ran, 1 when
// the database refused it (nothing of it is kept), 2 for anything else.
int runVschema(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace vantor::tools
