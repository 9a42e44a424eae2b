// The dependency file of the D option: the generated file as the target,
// the source and every include as they were opened, each once, in make's
// escapes, an empty rule per include; and a file that cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "driver/driver.h"
#include "driver_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

using DependencyFile = DriverTest;

// Every INCLUDE names its file from the ninth character to the end.
void includesNameTheirFile() {
    scripted::script().compile = [](const scripted::CompileCall& call) {
        scripted::CompileAnswer a;
        if (call.text.rfind("INCLUDE ", 0) == 0) a.tasks = {{17, uint32_t(call.text.size() - 8) << 16 | 9}};
        return a;
    };
}

TEST_F(DependencyFile, NamesTheSourceAndEveryIncludeOnce) {
    std::filesystem::create_directories("src");
    std::filesystem::create_directories("my lib");
    std::filesystem::create_directories("deps");
    writeFile("src/prog.sqc", "EXEC SQL INCLUDE a.sqh;\nEXEC SQL INCLUDE 'c$#.sqh';\nEXEC SQL INCLUDE a.sqh;\n");
    writeFile("src/a.sqh", "EXEC SQL INCLUDE b.sqh;\n");
    writeFile("my lib/B.SQH", "int b;\n");
    writeFile("src/c$#.sqh", "int c;\n");
    includesNameTheirFile();
    EXPECT_EQ(run({"src/prog.sqc", "SAMPLE", "/P=my lib", "/D=deps/prog.d"}), 0);
    EXPECT_EQ(readFile("deps/prog.d"),
              "src/PROG.CPP: \\\n"
              "  src/prog.sqc \\\n"
              "  src/a.sqh \\\n"
              "  my\\ lib/B.SQH \\\n"
              "  src/c$$\\#.sqh\n"
              "\nsrc/a.sqh:\n"
              "\nmy\\ lib/B.SQH:\n"
              "\nsrc/c$$\\#.sqh:\n");
    // Nothing is left beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("deps"), std::filesystem::directory_iterator()), 1);
}

TEST_F(DependencyFile, OneThatCannotBeWrittenFailsTheRun) {
    writeFile("prog.sqc", "int x;\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"prog.sqc", "SAMPLE", "/D=missing/prog.d"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("missing/prog.d: error: could not write the dependency file\n", 0),
              0u);
    EXPECT_TRUE(exists("PROG.CPP"));
}

}  // namespace
