// vprep --help, -h and --version: the usage with every option, and the
// version of the CMake project, on standard output.
#include <cstring>
#include <iostream>

#include "driver/driver.h"
#include "driver/version.h"

namespace vantor::driver {

namespace {

// One string built from adjacent literals, which the language joins with nothing between them, so
// each piece must carry its own \n or two lines run together. The text repeats by hand what other
// code decides: the option letters applyOption switches on, the names generatedFileName and
// baseNameOf derive, the rule for the exit status. A change to one of those needs the same change
// here, since the error for an unknown option sends the user to this list.
const char* const usage =
    "Usage: vprep SOURCE DATABASE [OPTION...]\n"
    "\n"
    "Precompiles SOURCE, C++ with EXEC SQL statements (prog.sqc, or a header\n"
    "such as defs.sqh), into plain C++: the generated file is SOURCE with its\n"
    "own name upper-cased, .SQC becoming .CPP and .SQH becoming .HPP.  Every\n"
    "statement is checked against the database DATABASE (an alias:\n"
    "VANTOR_DB_<ALIAS>, else <alias>.db in VANTOR_DB_PATH or the current folder)\n"
    "and stored there as the program's package.  An included file gets a\n"
    "generated file of its own, which the program #includes.\n"
    "\n"
    "Options, one per argument; letter case does not matter, and \"-\" or \"/\"\n"
    "may stand before the letter:\n"
    "  /B[=name]       also write a bind file: name upper-cased (/B=x.bnd writes\n"
    "                  X.BND), or, alone, the source's name as typed without its\n"
    "                  extension (prog.sqc: prog.bnd); \".bnd\" is added to a name\n"
    "                  without one (/B=x: X.bnd)\n"
    "  /F=format       how DATE and TIME values read into character host\n"
    "                  variables: USA, EUR, ISO, JIS or LOC (the locale's)\n"
    "  /I=level        isolation: RR (serializable) or CS (read committed)\n"
    "  /K=blocking     read-only cursors fetch rows in blocks: ALL, UNAMBIG\n"
    "                  (unambiguous cursors only) or NO\n"
    "  /M=file         the monitor file (default: the source's name without its\n"
    "                  extension, plus .pre)\n"
    "  /L              #line directives that map the generated files back to\n"
    "                  their sources, for the compiler's messages and debuggers\n"
    "  /P=folder       look for included files in folder too, after the name as\n"
    "                  written and the folder of the including file; repeatable\n"
    "  /O=folder       write the generated files into folder, and the monitor\n"
    "                  file and bind file when /M and /B name none\n"
    "  /D=file         write a dependency file (make's syntax) naming every file\n"
    "                  the run read\n"
    "  /T              a prologue whose sqlca, _RC and WHENEVER flags are each\n"
    "                  thread's own, for programs that run statements on several\n"
    "                  threads\n"
    "  /S              each executable statement's code in a block of its own, so\n"
    "                  that two CONNECTs share a block, a goto may jump over one\n"
    "                  and an if before a statement takes all of its code\n"
    "  /R              a consistency token derived from the package's content:\n"
    "                  a rebuild that changes no statement keeps it, and stores\n"
    "                  nothing when nothing changed\n"
    "  --help, -h      show this text;  --version  show the version\n"
    "\n"
    "Diagnostics go to standard error as FILE:LINE: error: TEXT (also warning:\n"
    "and note:), ending with the line \"vprep: SOURCE: N errors, M warnings;\n"
    "access program created\" (or \"not created\"); the monitor file holds the\n"
    "full reports.  The outputs are put in place together, only when every one\n"
    "was written whole.\n"
    "\n"
    "Exit status: 0 when every statement compiled, the package (and a bind file\n"
    "asked for) was created and every file was read and written whole; 1\n"
    "otherwise.  docs/options.md tells more.\n";

}  // namespace

// Looks through the whole command line before an argument is taken as a file name or an option, so
// a request counts in any position, even where SOURCE or DATABASE would stand. The first match
// from the left decides: "vprep --version --help" prints just the version. The comparison is exact
// and minds letter case, unlike the options that normalizeOption upper-cases, so -H and /h are not
// answered here. On true the caller returns 0 without starting a source pass.
bool answerHelpOrVersion(int argc, char** argv) {
    // Starts past argv[0], the program's name; with no arguments the loop does not run, and the
    // caller goes on to report the missing source.
    for (int i = 1; i < argc; ++i) {
        // strcmp needs a real string, so a null entry is passed over.
        if (argv[i] == nullptr) continue;
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << usage << std::flush;
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            // VANTOR_VERSION has to be a string literal, since it is joined to its neighbours at
            // compile time.
            std::cout << "vprep (Vantor) " VANTOR_VERSION "\n" << std::flush;
            return true;
        }
    }
    return false;
}

}  // namespace vantor::driver
