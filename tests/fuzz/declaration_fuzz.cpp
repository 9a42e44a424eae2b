// Fuzz harness: the declaration parser.  Every line of the input is parsed
// as a line of a declare section, with the fuzz services double accepting or
// rejecting each registration from the bytes after the first NUL.  Each line
// registers at most one variable, and the registry stays in step with the
// IDs it hands out.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/driver.h"
#include "fuzz_bytes.h"
#include "fuzz_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t split = input.find('\0');
    std::string_view lines = input.substr(0, split);
    fuzz::startScriptedServices(split == std::string_view::npos ? std::string_view() : input.substr(split + 1));

    // A precompilation of its own, so that it declares to the services
    // double as a run does.
    Precompilation run;
    buildTypeTable(run);
    run.setInDeclareSection(true);
    for (std::string_view piece : fuzz::splitBytes(lines, '\n')) {
        std::size_t before = run.variableRegistry().size();
        // Declared as the source pass declares what the parser registers.
        if (Variable* registered = parseDeclaration(run, std::string(piece))) declareVariable(run, *registered);
        std::size_t after = run.variableRegistry().size();
        if (after > before + 1 || run.variableCount() != int32_t(after) ||
            (after > before && run.variableRegistry().back().id != int32_t(after))) {
            std::fprintf(stderr, "registry out of step: %zu -> %zu records, count %d\n", before, after,
                         int(run.variableCount()));
            std::abort();
        }
    }
    return 0;
}
