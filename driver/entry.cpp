// The precompiler's main flow: start-up, the usage check, the start of the
// precompilation, one source pass over the source file and the end.
#include <clocale>
#include <iostream>

#include "compile/compile.h"
#include "driver/driver.h"
#include "hostvars/hostvars.h"

int vprepMain(int argc, char** argv) {
    // Dates and times follow the user's locale; nothing else may change.
    std::setlocale(LC_TIME, "");
    createCompileAreas();
    buildTypeTable();

    if (argc < 2 || argv[1] == nullptr) {
        std::cout << "Usge: " << (argc > 0 && argv[0] != nullptr ? argv[0] : "") << " finelname[s]\n";
        return 1;
    }
    std::string sourceName = argv[1];
    if (!startPrecompilation(sourceName, argc, argv)) return 1;
    runSourcePass(sourceName);
    endPrecompilation();
    int status = 0;
    const std::string& dependencyFile = passSettings.dependencyFile;
    if (!dependencyFile.empty() && !writeDependencyFile(dependencyFile, mainGeneratedFileName(sourceName))) {
        std::cerr << dependencyFile << ": error: could not write the dependency file\n";
        status = 1;
    }
    return status;
}
