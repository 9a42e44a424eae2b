// A whole precompilation of a realistic program (declare sections, an
// include, a cursor, WHENEVER in its three forms, dynamic SQL) through the
// main flow, with the services double answering as the real services do;
// the generated files are compared with reviewed copies, their time stamp
// masked.  VANTOR_UPDATE_GOLDEN=1 writes the new output over the copies.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "service_model.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

namespace fs = std::filesystem;

const fs::path cases = VANTOR_PRECOMPILER_CASES;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The second header line carries the date and time of the run.
std::string masked(std::string text) {
    const std::string stamp = "// processed by precompiler  ";
    std::size_t at = text.find(stamp);
    if (at != std::string::npos) {
        std::size_t end = text.find('\n', at);
        text.replace(at + stamp.size(), end - at - stamp.size(), "<date>  <time>");
    }
    return text;
}

class Golden : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        char pattern[] = "/tmp/vantor-golden-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        previous_ = fs::current_path();
        fs::current_path(folder_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }

    // Compares a generated file with its reviewed copy.
    void expectGolden(const std::string& name) {
        std::string actual = masked(readFile(name));
        fs::path golden = cases / "golden" / name;
        if (std::getenv("VANTOR_UPDATE_GOLDEN") != nullptr) std::ofstream(golden, std::ios::binary) << actual;
        EXPECT_EQ(actual, readFile(golden)) << "generated " << name << " differs from " << golden;
    }

private:
    fs::path folder_;
    fs::path previous_;
};

TEST_F(Golden, StaffProgram) {
    for (const char* input : {"prog.sqc", "defs.sqh"}) fs::copy_file(cases / "input" / input, input);
    ServiceModel services;
    scripted::script().compile = [&services](const scripted::CompileCall& call) { return services.answer(call); };
    const char id[] = "VP01PROG                0123456789abcdef";
    std::memcpy(scripted::script().programId.data(), id, 40);

    std::vector<std::string> arguments = {"vprep", "prog.sqc", "SAMPLE"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(vprepMain(int(arguments.size()), argv.data()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    expectGolden("PROG.CPP");
    expectGolden("DEFS.HPP");
    // Every host variable was declared once, the declared ones from inside
    // their sections.
    std::vector<std::string> declared;
    for (const scripted::HostVariableCall& call : scripted::record().hostVariables) {
        declared.push_back(call.name + ":" + std::to_string(call.sqlType) + "/" + std::to_string(call.sqlLength) +
                           "@" + std::to_string(call.location));
    }
    EXPECT_EQ(declared, (std::vector<std::string>{"who:460/80@0", "total:496/8@0", "name:460/21@0",
                                                  "name_ind:500/2@0", "salary:480/8@0", "rate:480/4@0",
                                                  "dept:496/4@0", "stmt:460/200@0"}));
    std::string monitor = readFile("prog.pre");
    EXPECT_NE(monitor.find(" Processing PROG.CPP\n"), std::string::npos);
    EXPECT_NE(monitor.find(" Processing DEFS.HPP\n"), std::string::npos);
    EXPECT_EQ(monitor.find("Error"), std::string::npos);
}

}  // namespace
