// See driver_fixture.h.
#include "driver_fixture.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/driver.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

// Gives each driver test a fresh temporary folder as its working directory, reset scripted
// services and newly created compile areas, and undoes the folder and the clock afterwards. Tests
// then write sources, start the precompiler with a built argument list and read the results by
// relative names. clockSeconds is static because the clock source is a lambda without captures,
// which can reach only static data.
long DriverTest::clockSeconds = 0;

void DriverTest::SetUp() {
    scripted::reset();
    createCompileAreas(precompilation);
    // mkdtemp overwrites the six X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vantor-driver-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    previous_ = std::filesystem::current_path().string();
    std::filesystem::current_path(folder_);
}

void DriverTest::TearDown() {
    setTimeOfDaySource(nullptr);
    // Leaves the folder before it is deleted, so that the process does not stay in a directory
    // that no longer exists.
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    // The error_code overload reports a failed removal there instead of throwing out of the
    // teardown.
    std::filesystem::remove_all(folder_, ignored);
}

void DriverTest::writeFile(const std::string& name, const std::string& content) {
    std::ofstream out(name, std::ios::binary);
    out << content;
}

std::string DriverTest::readFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool DriverTest::exists(const std::string& name) { return std::filesystem::exists(name); }

namespace {
std::vector<char*> argvOf(std::vector<std::string>& arguments) {
    // The pointers lead into the caller's strings, which must outlive the vector and keep their
    // size. The closing null is argv[argc] and is not counted in argc.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

int DriverTest::run(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"vprep"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argvOf(all);
    return vprepMain(int(all.size()), argv.data());
}

int DriverTest::runHere(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"vprep"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argvOf(all);
    // Works on the fixture's own precompilation instead of going through vprepMain, so a test can
    // inspect that object afterwards.
    return runPrecompilation(precompilation, int(all.size()), argv.data());
}

bool DriverTest::start(const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"vprep"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv = argvOf(all);
    return startPrecompilation(precompilation, all.size() > 1 ? all[1] : "", int(all.size()), argv.data());
}

void DriverTest::useFixedClock(long seconds) {
    clockSeconds = seconds;
    setTimeOfDaySource([] { return clockSeconds; });
}
