// The precompiler's main flow: start-up, the usage check, the start of the
// precompilation, one source pass over the source file and the end, then
// the summary line on standard error and the exit status.
#include <clocale>
#include <iostream>

#include "driver/driver.h"

namespace vantor::driver {

int vprepMain(int argc, char** argv) {
    Precompilation run;
    return runPrecompilation(run, argc, argv);
}

int runPrecompilation(Precompilation& run, int argc, char** argv) {
    // Dates and times follow the user's locale; nothing else may change.
    std::setlocale(LC_TIME, "");
    createCompileAreas(run);
    buildTypeTable(run);

    // Asking for the usage or the version is a run that writes nothing else.
    if (answerHelpOrVersion(argc, argv)) return 0;
    if (argc < 2 || argv[1] == nullptr) {
        std::cout << "Usge: " << (argc > 0 && argv[0] != nullptr ? argv[0] : "") << " finelname[s]\n";
        run.diagnostics().reportError({}, "no source file named (vprep --help shows how vprep is run)");
        run.diagnostics().writeSummaryLine("", false);
        return 1;
    }
    std::string sourceName = argv[1];
    // A run stopped by a signal leaves no temporary behind.
    compile::InterruptCleanup cleanup;
    if (!startPrecompilation(run, sourceName, argc, argv)) {
        run.diagnostics().writeSummaryLine(sourceName, false);
        return 1;
    }
    runSourcePass(run, sourceName);
    endPrecompilation(run);
    const std::string& dependencyFile = run.passSettings.dependencyFile;
    if (!dependencyFile.empty() &&
        !writeDependencyFile(run, dependencyFile, mainGeneratedFileName(run, sourceName))) {
        run.diagnostics().reportError({dependencyFile, 0}, "could not write the dependency file");
        run.runStatus().otherFailed = true;
    }
    run.diagnostics().writeSummaryLine(sourceName, run.runStatus().accessProgramCreated);
    return exitStatusOfRun(run);
}

}  // namespace vantor::driver
