// The precompiler's main flow: start-up, the usage check, the start of the
// precompilation, one source pass over the source file and the end, then
// the summary line on standard error and the exit status.
#include <clocale>
#include <iostream>

#include "compile/compile.h"
#include "driver/diagnostics.h"
#include "driver/driver.h"
#include "driver/source_checks.h"
#include "hostvars/hostvars.h"

int vprepMain(int argc, char** argv) {
    // Dates and times follow the user's locale; nothing else may change.
    std::setlocale(LC_TIME, "");
    createCompileAreas();
    buildTypeTable();
    resetDiagnostics();
    forgetUndeclaredNames();

    // Asking for the usage or the version is a run that writes nothing else.
    if (answerHelpOrVersion(argc, argv)) return 0;
    if (argc < 2 || argv[1] == nullptr) {
        std::cout << "Usge: " << (argc > 0 && argv[0] != nullptr ? argv[0] : "") << " finelname[s]\n";
        reportError({}, "no source file named (vprep --help shows how vprep is run)");
        writeSummaryLine(false);
        return 1;
    }
    std::string sourceName = argv[1];
    // A run stopped by a signal leaves no temporary behind.
    InterruptCleanup cleanup;
    if (!startPrecompilation(sourceName, argc, argv)) {
        writeSummaryLine(false);
        return 1;
    }
    runSourcePass(sourceName);
    endPrecompilation();
    const std::string& dependencyFile = passSettings.dependencyFile;
    if (!dependencyFile.empty() && !writeDependencyFile(dependencyFile, mainGeneratedFileName(sourceName))) {
        reportError({dependencyFile, 0}, "could not write the dependency file");
        runStatus.otherFailed = true;
    }
    writeSummaryLine(runStatus.accessProgramCreated);
    return exitStatusOfRun();
}
