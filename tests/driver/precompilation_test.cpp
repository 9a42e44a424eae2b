// The main flow: monitor file with banner, progress line and summary, the
// elapsed time over midnight, a failed start, and the exit statuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "driver/driver.h"
#include "driver_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

using Precompilation = DriverTest;

// The clock stands at 14:05:09 and the start time is set to 14:00:00, so the elapsed time is 5 *
// 60 + 9 = 309 seconds. runHere is needed because the start time is set on this fixture's own
// precompilation.
TEST_F(Precompilation, WholeMonitorFileOfARun) {
    writeFile("prog.sqc", "int x;\n");
    useFixedClock(14 * 3600 + 5 * 60 + 9);
    precompilation.startTime = 14 * 3600;
    EXPECT_EQ(runHere({"prog.sqc", "SAMPLE"}), 0);
    // The line with the source name is left open after the start time, and the progress entry for
    // PROG.CPP continues it. The bind warning appears even though no B option was given, and the
    // run still ends with status 0.
    EXPECT_EQ(readFile("prog.pre"),
              "Vantor precompiler for Kelmo Tarsa \n"
              "  compiling: prog.sqc " + formatToday() + " " + formatTimeOfDay(14 * 3600) +
              formatTimeOfDay(clockSeconds) + " Processing PROG.CPP\n"
              "\n\n Elapsed time: " + formatTimeOfDay(5 * 60 + 9) + "\n"
              "access program created \n"
              "WARNING - BIND PROGRAM NOT CREATED\n"
              "precompiler ending " + formatTimeOfDay(clockSeconds) + "\n");
    EXPECT_EQ(scripted::record().finiSaveFlags, std::vector<uint16_t>{1});
}

// The summary reports both results in every case, but the exit status follows the access program
// alone here, because none of these runs asks for a bind file.
TEST_F(Precompilation, SummaryTellsWhatWasCreated) {
    struct Case {
        bool accessProgram;
        bool bindFile;
        const char* summary;
    };
    const Case cases[] = {
        {true, true, "access program created \nbind program created\n"},
        {false, true, "WARNING - ACCESS PROGRAM NOT CREATED \nbind program created\n"},
        {false, false, "WARNING - ACCESS PROGRAM NOT CREATED \nWARNING - BIND PROGRAM NOT CREATED\n"},
    };
    writeFile("prog.sqc", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.summary);
        scripted::reset();
        scripted::script().accessProgramCreated = c.accessProgram;
        scripted::script().bindFileCreated = c.bindFile;
        EXPECT_EQ(run({"prog.sqc", "SAMPLE"}), c.accessProgram ? 0 : 1);
        EXPECT_NE(readFile("prog.pre").find(c.summary), std::string::npos);
    }
}

TEST_F(Precompilation, ElapsedTimeOverMidnight) {
    // The start is second 86390 of the day and the clock then reads 5. The difference of -86385 is
    // negative, so a day of 86400 seconds is added, which gives 15. The start must keep a start
    // time that is already set, or the result would be 0.
    precompilation.startTime = 23 * 3600 + 59 * 60 + 50;
    useFixedClock(5);
    ASSERT_TRUE(start({"prog.sqc", "SAMPLE"}));
    endPrecompilation(precompilation);
    std::string monitor = readFile("prog.pre");
    EXPECT_NE(monitor.find("\n\n Elapsed time: " + formatTimeOfDay(15) + "\n"), std::string::npos);
    EXPECT_NE(monitor.find("precompiler ending " + formatTimeOfDay(5) + "\n"), std::string::npos);
}

// When sqlainit reports an error, the source is not processed at all, but the monitor file is
// still completed and sqlafini is still called once.
TEST_F(Precompilation, FailedStartSaysWhyAndEndsWithStatusOne) {
    writeFile("prog.sqc", "EXEC SQL COMMIT;\n");
    scripted::script().initSqlcode = -1013;
    scripted::script().initMessage = "database SAMPLE does not exist";
    scripted::script().accessProgramCreated = false;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(run({"prog.sqc", "SAMPLE"}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "database SAMPLE does not exist\n");
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("vprep: error: the precompilation could not start: database SAMPLE does not exist\n"),
              std::string::npos)
        << errors;

    const scripted::Record& record = scripted::record();
    // The whole message for standard error, unbroken, then the one of the
    // monitor's width for standard output and the monitor file.
    EXPECT_EQ(record.messageCalls, 2);
    // The record keeps the values of the last call only, so these belong to the message broken at
    // the monitor's width, not to the unbroken one before it.
    EXPECT_EQ(record.lastBufferSize, 255);
    EXPECT_EQ(record.lastLineWidth, 60);
    EXPECT_EQ(record.lastMessageFile, "sqlzk001.mo");
    EXPECT_EQ(record.finiSaveFlags.size(), 1u);
    EXPECT_TRUE(record.compiles.empty());
    EXPECT_FALSE(exists("PROG.CPP"));

    std::string monitor = readFile("prog.pre");
    EXPECT_EQ(monitor.rfind("Vantor precompiler for Kelmo Tarsa \n  compiling: prog.sqc ", 0), 0u);
    // No file was begun, so the line with the source name has no progress entry. The message
    // starts on a line of its own, which is why the search below begins with a line break.
    EXPECT_EQ(monitor.find("Processing"), std::string::npos);
    EXPECT_NE(monitor.find("\ndatabase SAMPLE does not exist\n\n Elapsed time: "), std::string::npos) << monitor;
    EXPECT_NE(monitor.find("WARNING - ACCESS PROGRAM NOT CREATED \n"), std::string::npos);
}

// Standard output is compared whole, so an empty expectation means that nothing at all was
// printed. A missing database name is accepted and the run succeeds; a missing source file is not.
TEST_F(Precompilation, ExitStatusesAndMessages) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        const char* output;
    };
    writeFile("prog.sqc", "int x;\n");
    const Case cases[] = {
        {"no arguments", {}, 1, "Usge: vprep finelname[s]\n"},
        {"source file missing", {"none.sqc", "SAMPLE"}, 1, "could not process file: none.sqc\n"},
        {"no database name", {"prog.sqc"}, 0, ""},
        {"monitor file cannot be opened", {"prog.sqc", "SAMPLE", "/M=no/such/dir.pre"}, 1,
         "could not open monitor file no/such/dir.pre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(c.arguments), c.status);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
    }
}

// The first case spells the source differently, as ./prog.sqc, so comparing the names as text
// would not be enough to notice the clash. In the second, prog.pre has the base prog, and the
// default monitor name leads back to the source itself.
TEST_F(Precompilation, MonitorFileIsNeverTheSourceFile) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* output;
    };
    const Case cases[] = {
        {"named by the M option", {"prog.sqc", "SAMPLE", "/M=./prog.sqc"}, "could not open monitor file ./prog.sqc"},
        {"a source named like its monitor file", {"prog.pre", "SAMPLE"}, "could not open monitor file prog.pre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = "int x;\n";
        writeFile(c.arguments[0], source);
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(c.arguments), 1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output);
        // Opening the monitor file for writing could have emptied the source, so its content is
        // checked as well as the refusal.
        EXPECT_EQ(readFile(c.arguments[0]), source);
    }
}

// Exit status 0 only for a run that compiled everything, created what it
// was asked to and read and wrote every file whole; the save flag is 0
// whenever a file could not be processed or written.
TEST_F(Precompilation, ExitStatusAndSaveFlagOfEveryKindOfRun) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        // Runs after the scripted services are reset, since a reset would wipe the answers it sets
        // up.
        std::function<void()> prepare;
        int status;
        uint16_t saveFlag;
    };
    // A rejected statement fails the run with status 1 but leaves the save flag at 1, because each
    // file was still read and written. That is the difference from the cases with a file failure,
    // which have a flag of 0.
    auto rejectFirst = [] {
        scripted::CompileAnswer rejected;
        rejected.sqlcode = -204;
        rejected.message = "T is not a table";
        scripted::script().answers.push_back(rejected);
        scripted::script().accessProgramCreated = false;
    };
    auto includeAnswer = [] {
        // INCLUDE 'gone.sqh': the name's place, from the first quote.
        scripted::CompileAnswer include;
        // The upper 16 bits hold the length and the lower 16 the position counted from 1. The
        // quoted name 'gone.sqh' is 10 characters long with its quotes and starts at character 9,
        // after the eight of INCLUDE and its blank.
        include.tasks = {{17, 10u << 16 | 9}};
        scripted::script().answers.push_back(include);
    };
    const Case cases[] = {
        {"everything compiled and created", {"prog.sqc", "SAMPLE"}, [] {}, 0, 1},
        {"a statement rejected", {"prog.sqc", "SAMPLE"}, rejectFirst, 1, 1},
        {"access program not created", {"prog.sqc", "SAMPLE"},
         [] { scripted::script().accessProgramCreated = false; }, 1, 1},
        {"bind file asked for and created", {"prog.sqc", "SAMPLE", "/B"},
         [] { scripted::script().bindFileCreated = true; }, 0, 1},
        {"bind file asked for, not created", {"prog.sqc", "SAMPLE", "/B"}, [] {}, 1, 1},
        {"bind file not asked for, not created", {"prog.sqc", "SAMPLE"}, [] {}, 0, 1},
        {"source file missing", {"none.sqc", "SAMPLE"}, [] {}, 1, 0},
        {"source file is a folder", {"dir.sqc", "SAMPLE"}, [] {}, 1, 0},
        {"included file missing", {"inc.sqc", "SAMPLE"}, includeAnswer, 1, 0},
        {"generated file cannot be opened", {"prog.sqc", "SAMPLE", "/O=no/such/folder", "/M=prog.pre"}, [] {}, 1, 0},
        {"monitor file cannot be opened", {"prog.sqc", "SAMPLE", "/M=no/such/dir.pre"}, [] {}, 1, 0},
    };
    writeFile("prog.sqc", "int x;\nEXEC SQL DELETE FROM T;\n");
    writeFile("inc.sqc", "EXEC SQL INCLUDE 'gone.sqh';\n");
    std::filesystem::create_directory("dir.sqc");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        c.prepare();
        std::string monitor = baseNameOf(c.arguments[0]) + ".pre";
        // Several cases use the same monitor name, so the old file is removed first; otherwise the
        // check below could read the summary of an earlier run.
        std::filesystem::remove(monitor);
        testing::internal::CaptureStdout();
        EXPECT_EQ(run(c.arguments), c.status);
        testing::internal::GetCapturedStdout();
        // Comparing the whole list also proves that sqlafini is called exactly once per run, even
        // when the monitor file could not be opened.
        EXPECT_EQ(scripted::record().finiSaveFlags, std::vector<uint16_t>{c.saveFlag});
        // Nothing is stored then, and a monitor file put in place says so.
        if (c.saveFlag == 0 && exists(monitor)) {
            EXPECT_NE(readFile(monitor).find("WARNING - ACCESS PROGRAM NOT CREATED \nWARNING - BIND PROGRAM NOT CREATED\n"),
                      std::string::npos);
        }
    }
    // The check in the loop is skipped when there is no monitor file, so these two lines make sure
    // it was reached for the missing source and the missing include.
    EXPECT_TRUE(exists("none.pre"));
    EXPECT_TRUE(exists("inc.pre"));
}

// --help, -h and --version answer on standard output, exit 0 and write no
// file, wherever they stand on the command line.
TEST_F(Precompilation, HelpAndVersion) {
    struct Case {
        std::vector<std::string> arguments;
        // Selects the expected text: the usage when true, the version line when false.
        bool help;
    };
    const Case cases[] = {
        {{"--help"}, true}, {{"-h"}, true}, {{"prog.sqc", "SAMPLE", "--help"}, true},
        {{"--version"}, false}, {{"prog.sqc", "--version"}, false},
    };
    writeFile("prog.sqc", "EXEC SQL COMMIT;\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.back());
        scripted::reset();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(run(c.arguments), 0);
        std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        if (c.help) {
            EXPECT_EQ(out.rfind("Usage: vprep SOURCE DATABASE [OPTION...]\n", 0), 0u);
            for (const char* option : {"/B[=name]", "/F=format", "/I=level", "/K=blocking", "/M=file", "/L ",
                                       "/P=folder", "/O=folder", "/D=file", "/T ", "--version", "Exit status: 0"})
                EXPECT_NE(out.find(option), std::string::npos) << option;
        } else {
            // The macro must expand to a string literal, since it is joined with its neighbours at
            // compile time.
            EXPECT_EQ(out, "vprep (Vantor) " VANTOR_PROJECT_VERSION "\n");
        }
        // These arguments are answered before any start, even when a source and a database are
        // named as well, so the services are never called.
        EXPECT_TRUE(scripted::record().inits.empty());
        // The single entry left in the folder is prog.sqc, which rules out a monitor file, a
        // generated file and any leftover temporary.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1);
    }
}

}  // namespace
