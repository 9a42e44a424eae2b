// vschema: applies a schema script to a database, creating it on request.
#include <exception>
#include <iostream>

#include "tools/vschema_run.h"

int main(int argc, char** argv) {
    try {
        return vantor::tools::runVschema(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "vschema: " << e.what() << "\n";
        return 2;
    }
}
