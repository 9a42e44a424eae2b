// The outputs of a run are whole or untouched: a write that fails (a full
// disk, injected) leaves every file of the earlier run as it was and no
// temporary behind; a symbolic link at an output's name is replaced, its
// target untouched; a temporary name that is taken is never opened; the
// leftovers of a killed run go, a live run's temporaries stay; the files get
// the mode the umask gives; each form of the B option writes the bind file
// its documentation names, and O takes the files named after the source.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

namespace fs = std::filesystem;

class Outputs : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        prepare();
    }
    // The program, its include and the services' answers, afresh.
    static void prepare() {
        scripted::reset();
        writeFile("prog.sqc", "int x;\nEXEC SQL INCLUDE 'defs.sqh';\nEXEC SQL COMMIT;\n");
        writeFile("defs.sqh", "int y;\n");
        // INCLUDE 'defs.sqh': the name's place, from the first quote.
        scripted::script().compile = [](const scripted::CompileCall& call) {
            scripted::CompileAnswer answer;
            if (call.text.rfind("INCLUDE", 0) == 0) answer.tasks = {{17, 10u << 16 | 9}};
            return answer;
        };
        scripted::script().bindFileCreated = true;
    }
    void TearDown() override {
        injectWriteFailure("", 0);
        setTemporaryNameSource(nullptr);
        DriverTest::TearDown();
    }

    // vprep prog.sqc SAMPLE /B, its standard output and error swallowed.
    static int precompile() {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int status = run({"prog.sqc", "SAMPLE", "/B"});
        testing::internal::GetCapturedStdout();
        stderrText = testing::internal::GetCapturedStderr();
        return status;
    }

    // The names in the folder that look like a temporary of vprep.
    static std::vector<std::string> temporaries() {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator("."))
            if (entry.path().filename().string().find(".vprep-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }

    static std::string stderrText;
};

std::string Outputs::stderrText;

const char* const outputs[] = {"PROG.CPP", "DEFS.HPP", "prog.pre", "prog.bnd"};

TEST_F(Outputs, AFailedWriteLeavesTheEarlierRunsFilesWhole) {
    struct Case {
        const char* failing;
        std::size_t after;
        const char* diagnostic;
    };
    const Case cases[] = {
        {"PROG.CPP", 0, "PROG.CPP: error: could not write the generated file: No space left on device\n"},
        {"PROG.CPP", 40, "PROG.CPP: error: could not write the generated file: No space left on device\n"},
        {"DEFS.HPP", 10, "DEFS.HPP: error: could not write the generated file: No space left on device\n"},
        {"prog.pre", 30, "prog.pre: error: could not write the monitor file: No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + " after " + std::to_string(c.after));
        for (const char* name : outputs) writeFile(name, std::string("earlier ") + name);
        prepare();
        injectWriteFailure(c.failing, c.after);
        EXPECT_EQ(precompile(), 1);
        EXPECT_NE(stderrText.find(c.diagnostic), std::string::npos) << stderrText;
        for (const char* name : outputs) EXPECT_EQ(readFile(name), std::string("earlier ") + name) << name;
        EXPECT_EQ(temporaries(), std::vector<std::string>{});
        // The failure is known before sqlafini: nothing is stored.
        EXPECT_EQ(scripted::record().finiSaveFlags, std::vector<uint16_t>{0});
    }
    // Without the failure the same run puts all four in place.
    injectWriteFailure("", 0);
    prepare();
    EXPECT_EQ(precompile(), 0) << stderrText;
    for (const char* name : outputs) EXPECT_NE(readFile(name), std::string("earlier ") + name) << name;
    EXPECT_EQ(readFile("prog.bnd"), "scripted bind file\n");
    EXPECT_EQ(temporaries(), std::vector<std::string>{});
}

TEST_F(Outputs, ALinkAtAnOutputsNameIsReplacedAndItsTargetUntouched) {
    writeFile("target.txt", "keep me");
    for (const char* name : outputs) fs::create_symlink("target.txt", name);
    EXPECT_EQ(precompile(), 0) << stderrText;
    EXPECT_EQ(readFile("target.txt"), "keep me");
    for (const char* name : outputs) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(fs::is_symlink(name));
        EXPECT_TRUE(fs::is_regular_file(name));
    }
    EXPECT_EQ(readFile("PROG.CPP").rfind("// \n// processed by precompiler", 0), 0u);
}

// The first name drawn for every temporary is taken by the time it is
// opened: a link to a file that must stay as it is.
std::string takenThenFresh() {
    static int calls = 0;
    if (++calls % 2 == 0) return "FRESH" + std::to_string(calls);
    for (const char* name : outputs) {
        std::string taken = std::string(".") + name + ".vprep-TAKEN";
        if (!fs::is_symlink(taken)) fs::create_symlink("target.txt", taken);
    }
    return "TAKEN";
}

TEST_F(Outputs, ATemporaryNameThatIsTakenIsNeverOpened) {
    writeFile("target.txt", "keep me");
    setTemporaryNameSource(takenThenFresh);
    EXPECT_EQ(precompile(), 0) << stderrText;
    EXPECT_EQ(readFile("target.txt"), "keep me");
    for (const char* name : outputs) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(fs::is_symlink(std::string(".") + name + ".vprep-TAKEN"));
        EXPECT_TRUE(fs::is_regular_file(name));
    }
}

TEST_F(Outputs, LeftoversOfAKilledRunGoAndALiveRunsTemporariesStay) {
    writeFile(".PROG.CPP.vprep-killed", "half a file");
    writeFile(".prog.pre.vprep-killed-too", "half a file");
    writeFile(".PROG.CPP.vprep-live", "being written");
    writeFile(".PROG.CPP.vprep-not.ours", "another tool's");
    int live = ::open(".PROG.CPP.vprep-live", O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);
    EXPECT_EQ(precompile(), 0) << stderrText;
    ::close(live);
    EXPECT_FALSE(exists(".PROG.CPP.vprep-killed"));
    EXPECT_FALSE(exists(".prog.pre.vprep-killed-too"));
    EXPECT_EQ(readFile(".PROG.CPP.vprep-live"), "being written");
    EXPECT_EQ(readFile(".PROG.CPP.vprep-not.ours"), "another tool's");
}

TEST_F(Outputs, FilesGetTheModeTheUmaskGives) {
    for (mode_t mask : {mode_t(022), mode_t(077), mode_t(002)}) {
        SCOPED_TRACE(mask);
        mode_t previous = umask(mask);
        prepare();
        EXPECT_EQ(precompile(), 0) << stderrText;
        umask(previous);
        for (const char* name : outputs) {
            struct stat status {};
            ASSERT_EQ(stat(name, &status), 0) << name;
            EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask) << name;
        }
    }
}

TEST_F(Outputs, ADeviceAtTheMonitorsNameIsWrittenDirectly) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"prog.sqc", "SAMPLE", "/M=/dev/null"}), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    struct stat status {};
    ASSERT_EQ(stat("/dev/null", &status), 0);
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_TRUE(exists("PROG.CPP"));
}

// Which files a run writes, for each form of the B option, with and without
// an O folder: the names the docs and the CMake step promise.
TEST_F(Outputs, EachBindOptionWritesTheFileItNames) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        // Alone: the source's name as typed, beside the source.
        {{"/B"}, {"src/ADMIN.CPP", "src/admin.bnd", "src/admin.pre"}},
        // Named: upper-cased, ".bnd" added when it has no extension.
        {{"/B=x"}, {"X.bnd", "src/ADMIN.CPP", "src/admin.pre"}},
        {{"/b=Admin.Bnd"}, {"ADMIN.BND", "src/ADMIN.CPP", "src/admin.pre"}},
        // An O folder takes every file named after the source, none stays
        // in the source's folder.
        {{"/B", "/O=out"}, {"out/ADMIN.CPP", "out/admin.bnd", "out/admin.pre"}},
        // Given names stand as typed, in the folder vprep runs in.
        {{"/O=out", "/B=other.bnd", "/M=run.pre"}, {"OTHER.BND", "out/ADMIN.CPP", "run.pre"}},
        // The CMake step: runs in its work folder, which is also the O folder.
        {{"/O=.", "/M=admin.pre", "/B=ADMIN.BND"}, {"./ADMIN.CPP", "ADMIN.BND", "admin.pre"}},
    };
    fs::create_directory("src");
    fs::create_directory("out");
    writeFile("src/admin.sqc", "EXEC SQL COMMIT;\n");
    const auto filesNow = [] {
        std::vector<std::string> files;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator("."))
            if (entry.is_regular_file()) files.push_back(entry.path().lexically_relative(".").string());
        std::sort(files.begin(), files.end());
        return files;
    };
    const std::vector<std::string> before = filesNow();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options[0] + (c.options.size() > 1 ? " " + c.options[1] : ""));
        prepare();
        std::vector<std::string> arguments = {"src/admin.sqc", "SAMPLE"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(arguments), 0);
        testing::internal::GetCapturedStdout();
        std::string diagnostics = testing::internal::GetCapturedStderr();
        EXPECT_EQ(diagnostics, "vprep: src/admin.sqc: 0 errors, 0 warnings; access program created\n");
        std::vector<std::string> written;
        for (const std::string& file : filesNow())
            if (!std::binary_search(before.begin(), before.end(), file)) written.push_back(file);
        std::vector<std::string> expected;
        for (const std::string& name : c.written) expected.push_back(fs::path(name).lexically_normal().string());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(written, expected);
        for (const std::string& file : written) fs::remove(file);
    }
}

}  // namespace
