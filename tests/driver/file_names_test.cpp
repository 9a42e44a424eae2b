// Names derived from the source file's name, and the lookup that ignores
// letter case.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "driver/options.h"
#include "driver_fixture.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

// The expected bases follow from erasing up to four characters from the first dot of the last path
// part: prog.sqc loses .sqc, my.prog.sqc loses .pro and leaves myg.sqc, and v1.2/prog stays whole
// because its dot belongs to the folder. The monitor name is that base plus .pre, so an empty
// source gives just .pre.
TEST(FileNames, BaseAndMonitorNames) {
    struct Case {
        const char* source;
        const char* base;
        const char* monitor;
    };
    const Case cases[] = {
        {"prog.sqc", "prog", "prog.pre"},
        {"my.prog.sqc", "myg.sqc", "myg.sqc.pre"},
        {"prog", "prog", "prog.pre"},
        {"prog.c", "prog", "prog.pre"},
        {"PROG.SQC", "PROG", "PROG.pre"},
        {"./prog.sqc", "./prog", "./prog.pre"},
        {"../src/prog.sqc", "../src/prog", "../src/prog.pre"},
        {"v1.2/prog", "v1.2/prog", "v1.2/prog.pre"},
        {"", "", ".pre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(baseNameOf(c.source), c.base);
        EXPECT_EQ(settingsFor(c.source, nullptr).monitorFileName, c.monitor);
    }
}

// The folder stays as typed. In the file's own name the letters go to upper case and each .sqc or
// .sqh turns into .CPP or .HPP, so a.sqc.sqh gives A.CPP.HPP.
TEST(FileNames, GeneratedNames) {
    struct Case {
        const char* source;
        const char* generated;
    };
    const Case cases[] = {
        {"prog.sqc", "PROG.CPP"},
        {"inc.sqh", "INC.HPP"},
        {"Prog.SqC", "PROG.CPP"},
        {"prog", "PROG"},
        {"a.sqc.sqh", "A.CPP.HPP"},
        {"src/sub.dir/prog.sqc", "src/sub.dir/PROG.CPP"},
        {"x.sqc/prog.sqc", "x.sqc/PROG.CPP"},
        {"./prog.sqc", "./PROG.CPP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(generatedFileName(c.source), c.generated);
    }
}

using FindSourceFile = DriverTest;

TEST_F(FindSourceFile, IgnoresLetterCaseWhenOneFileMatches) {
    std::filesystem::create_directory("src");
    writeFile("src/Prog.SQC", "");
    writeFile("exact.sqc", "");
    writeFile("twice.sqc", "");
    // This name differs from the one before only in letter case, so the test needs a file system
    // that keeps both.
    writeFile("TWICE.sqc", "");
    struct Case {
        const char* name;
        const char* found;
    };
    const Case cases[] = {
        {"exact.sqc", "exact.sqc"},
        {"src/prog.sqc", "src/Prog.SQC"},
        {"SRC/prog.sqc", "SRC/prog.sqc"},  // the folder is taken as typed
        {"Twice.sqc", "Twice.sqc"},        // two candidates: none is chosen
        {"missing.sqc", "missing.sqc"},
        {"nofolder/x.sqc", "nofolder/x.sqc"},
        {"src/", "src/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A name without a single match comes back unchanged, even when its folder does not exist.
        EXPECT_EQ(findSourceFile(c.name), c.found);
    }
}

}  // namespace
