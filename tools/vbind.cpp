// vbind: creates packages from bind files and re-checks stored packages.
#include <exception>
#include <iostream>

#include "tools/vbind_run.h"

int main(int argc, char** argv) {
    try {
        return vantor::tools::runVbind(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "vbind: " << e.what() << "\n";
        return vantor::tools::exitStatus::trouble;
    }
}
