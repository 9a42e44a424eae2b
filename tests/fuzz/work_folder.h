// For the harnesses that run whole precompilations: a private working
// folder made once per process, emptied before each input, the source files
// written into it, and the precompiler's main flow run on a command line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Makes /tmp/vantor-fuzz-<name>-XXXXXX and changes into it.  The folder is
// removed at exit, unless VANTOR_FUZZ_KEEP is set (it is named on stderr
// then); a crashed run leaves it behind for a look.
void enterWorkFolder(const char* name);
const std::string& workFolder();
void emptyWorkFolder();
void writeFile(const std::string& name, std::string_view text);

// Runs vprepMain on the arguments (the program's name first), a
// precompilation of its own; returns the exit status.
int runPrecompiler(std::vector<std::string> arguments);

}  // namespace fuzz
