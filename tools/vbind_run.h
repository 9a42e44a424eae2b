// The vbind program as a function of its arguments and output streams, so
// that tests run it in the process.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace vantor::tools {

namespace exitStatus {
constexpr int passed = 0;
constexpr int statementsFailed = 1;  // rejected statements, failing sections, missing packages
constexpr int trouble = 2;           // usage, bind file, database could not be used
}  // namespace exitStatus

// Arguments without the program's name.  Reports go to `out`, everything
// that stops the run to `err`.
int runVbind(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace vantor::tools
