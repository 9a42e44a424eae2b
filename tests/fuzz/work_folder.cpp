// Working folder and precompiler runs for the harnesses: see work_folder.h.
#include "work_folder.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "driver/driver.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace fuzz {
namespace {

// Stays empty until enterWorkFolder has succeeded, which is how the harnesses tell that their
// initializer has not run yet.
std::string folder;

}  // namespace

void enterWorkFolder(const char* name) {
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string
    // and holds the real path afterwards.
    std::string pattern = std::string("/tmp/vantor-fuzz-") + name + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
        std::perror("vantor fuzz: no work folder");
        std::abort();
    }
    folder = pattern;
    if (std::getenv("VANTOR_FUZZ_KEEP") != nullptr) {
        std::fprintf(stderr, "vantor fuzz: working in %s\n", folder.c_str());
        return;
    }
    // atexit takes a plain function, so the lambda captures nothing and reads the namespace's
    // folder, which was constructed earlier and is therefore destroyed only after this handler has
    // run.
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
}

const std::string& workFolder() { return folder; }

void emptyWorkFolder() {
    std::error_code ignored;
    // With an error code, a folder that cannot be opened gives an end iterator, and the loop does
    // nothing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

// A relative name lands in the work folder because enterWorkFolder has changed into it.
void writeFile(const std::string& name, std::string_view text) {
    std::ofstream out(name, std::ios::binary);
    out.write(text.data(), std::streamsize(text.size()));
}

int runPrecompiler(std::vector<std::string> arguments) {
    // The pointers lead into this call's own copies of the arguments, so the vector must not grow
    // once they are taken. The closing null is not counted in the size passed on.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Every run is a precompilation of its own, as a process's is.
    return vprepMain(int(arguments.size()), argv.data());
}

}  // namespace fuzz
