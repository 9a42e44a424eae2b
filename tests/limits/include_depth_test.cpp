// Includes nested through many distinct files: every level runs a source
// pass inside the walk of the including statement, so the nesting depth is
// bounded explicitly rather than by the size of the stack.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

class IncludeDepth : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-depth-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        // Every INCLUDE 'name' is answered with task 17 naming the quoted
        // name (1-based start of the quote, its length).
        scripted::script().compile = [](const scripted::CompileCall& call) {
            scripted::CompileAnswer answer;
            std::size_t open = call.text.find('\'');
            std::size_t close = call.text.find('\'', open + 1);
            if (open != std::string::npos && close != std::string::npos)
                answer.tasks.push_back({17, uint32_t(open + 1) | uint32_t(close - open + 1) << 16});
            return answer;
        };
    }
    void TearDown() override {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // f0.sqc includes f1.sqc, which includes f2.sqc, ... up to f<count-1>.sqc.
    static void writeChain(int count) {
        for (int i = 0; i < count; ++i) {
            std::ofstream out("f" + std::to_string(i) + ".sqc");
            if (i + 1 < count) out << "EXEC SQL INCLUDE 'f" << i + 1 << ".sqc';\n";
            out << "int level" << i << ";\n";
        }
    }

    static std::string run(const char* source) {
        std::vector<std::string> arguments = {"vprep", source, "SAMPLE"};
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        testing::internal::CaptureStdout();
        vprepMain(int(arguments.size()), argv.data());
        return testing::internal::GetCapturedStdout();
    }

    std::filesystem::path folder, previous;
};

TEST_F(IncludeDepth, ADeepChainStopsAtTheLimitAndTheRunEnds) {
    const int deepest = maximumIncludeDepth;  // f0 is the main pass, f<n> runs n levels deep
    writeChain(deepest + 5);
    std::string out = run("f0.sqc");

    EXPECT_TRUE(std::filesystem::exists("F" + std::to_string(deepest) + ".CPP"));
    EXPECT_FALSE(std::filesystem::exists("F" + std::to_string(deepest + 1) + ".CPP"));
    EXPECT_EQ(out, "include nested more than " + std::to_string(maximumIncludeDepth) +
                       " deep, skipped: f" + std::to_string(deepest + 1) + ".sqc\n");
    std::ifstream monitor("f0.pre");
    std::stringstream text;
    text << monitor.rdbuf();
    EXPECT_NE(text.str().find("precompiler ending"), std::string::npos);
}

TEST_F(IncludeDepth, AFileIncludingItselfUnderAnyNameIsSkipped) {
    struct Case {
        const char* name;
        const char* includedName;  // as f0.sqc names the file that leads back to it
        const char* skipped;       // the name in the message
    };
    const Case cases[] = {
        {"itself", "f0.sqc", "f0.sqc"},
        {"through a folder part", "./f0.sqc", "./f0.sqc"},
        {"in other letter case", "F0.SQC", "F0.SQC"},
        {"through a folder and back", "sub/../f0.sqc", "sub/../f0.sqc"},
        {"through another file", "f1.sqc", "f0.sqc"},
    };
    std::filesystem::create_directory("sub");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream("f0.sqc") << "EXEC SQL INCLUDE '" << c.includedName << "';\n";
        std::ofstream("f1.sqc") << "EXEC SQL INCLUDE 'f0.sqc';\n";
        EXPECT_EQ(run("f0.sqc"), std::string("recursive include skipped: ") + c.skipped + "\n");
    }
}

}  // namespace
