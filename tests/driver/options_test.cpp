// Option normalisation and what sqlainit receives: the option array, the
// names and the null password.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/driver.h"
#include "driver/options.h"
#include "driver_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

// The results fit dashes being trimmed from both ends first and slashes after that: --/B=x/
// becomes /B=x/, then B=x, then B X, while /-B starts with a slash and so keeps its dash. Each
// equals sign turns into a blank, and a letter outside ASCII keeps its case.
TEST(NormalizeOption, CaseMarksAndEquals) {
    struct Case {
        const char* argument;
        const char* normalized;
    };
    const Case cases[] = {
        {"/f=usa", "F USA"},       {"-format:usa", "FORMAT:USA"}, {"/-B", "-B"},
        {"-/B", "B"},              {"--/B=x/", "B X"},            {"/b=x.bnd", "B X.BND"},
        {"-", ""},                 {"/", ""},                     {"", ""},
        {"/M=a=b", "M A B"},       {"k-", "K"},                   {"/é=x", "é X"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        EXPECT_EQ(normalizeOption(c.argument), c.normalized);
    }
}

using Options = DriverTest;

// Reads the first sqlainit call on record, so a test that loops over cases has to reset the
// scripted services before each start. Without a recorded call, at() throws.
std::vector<std::pair<uint32_t, uint32_t>> recordedOptions() {
    std::vector<std::pair<uint32_t, uint32_t>> entries;
    for (const OptionEntry& entry : scripted::record().inits.at(0).options) entries.emplace_back(entry.type, entry.value);
    return entries;
}

TEST_F(Options, OptionArrayAsSqlainitReceivesIt) {
    struct Case {
        const char* name;
        std::vector<std::string> options;
        std::vector<std::pair<uint32_t, uint32_t>> entries;
    };
    const Case cases[] = {
        {"no options", {}, {{1, 0}, {2, 1}, {3, 1}}},
        {"blocking then isolation", {"/K=UNAMBIG", "/K=NO", "/I=RR"}, {{5, 0}, {5, 2}, {4, 1}, {1, 0}, {2, 1}, {3, 1}}},
        {"isolation levels", {"/I=CS", "/I=XX", "-i=rr"}, {{4, 2}, {4, 0}, {4, 1}, {1, 0}, {2, 1}, {3, 1}}},
        {"blocking ALL wins over UNAMBIG", {"/K=ALLUNAMBIG"}, {{5, 1}, {1, 0}, {2, 1}, {3, 1}}},
        {"last F with a keyword wins", {"/F=USA", "/F=XYZ"}, {{1, 1}, {2, 1}, {3, 1}}},
        {"later F replaces", {"/F=EUR", "/F=ISO"}, {{1, 3}, {2, 1}, {3, 1}}},
        {"first keyword of the list", {"/F=USAEUR"}, {{1, 1}, {2, 1}, {3, 1}}},
        {"forms of F", {"-format:jis"}, {{1, 4}, {2, 1}, {3, 1}}},
        {"LOC", {"/FLOC"}, {{1, 5}, {2, 1}, {3, 1}}},
        {"ignored arguments", {"/Q=1", "", "-", "/", "/-I=RR", "/C=ALL"}, {{1, 0}, {2, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        std::vector<std::string> arguments{"prog.sqc", "SAMPLE"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(start(arguments));
        endPrecompilation(precompilation);
        ASSERT_EQ(scripted::record().inits.size(), 1u);
        EXPECT_EQ(scripted::record().inits[0].optionsAllocated, 10u);
        EXPECT_EQ(recordedOptions(), c.entries);
    }
}

TEST_F(Options, MoreThanSevenIsolationAndBlockingOptions) {
    std::vector<std::string> arguments{"prog.sqc", "SAMPLE"};
    for (int i = 0; i < 7; ++i) arguments.push_back("/I=RR");
    arguments.push_back("/K=ALL");
    arguments.push_back("/I=cs");
    testing::internal::CaptureStdout();
    ASSERT_TRUE(start(arguments));
    endPrecompilation(precompilation);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "too many I and K options, option ignored: /K=ALL\n"
              "too many I and K options, option ignored: /I=cs\n");
    std::vector<std::pair<uint32_t, uint32_t>> expected(7, {4, 1});
    expected.insert(expected.end(), {{1, 0}, {2, 1}, {3, 1}});
    EXPECT_EQ(recordedOptions(), expected);
}

TEST_F(Options, NamesAndPassword) {
    // The second case puts its monitor file and the temporary of its bind file in this folder, so
    // it must exist before the start.
    std::filesystem::create_directory("Dir");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* database;
        const char* bindFile;
    };
    const Case cases[] = {
        {"no B option", {"prog.sqc", "SAMPLE"}, "SAMPLE", ""},
        {"B alone gives the base name as typed", {"Dir/Prog.sqc", "SAMPLE", "/B"}, "SAMPLE", "Dir/Prog.bnd"},
        {"B with a name is upper-cased", {"prog.sqc", "SAMPLE", "/b=x.bnd"}, "SAMPLE", "X.BND"},
        {"the last B wins", {"prog.sqc", "db", "/B=one", "-b"}, "db", "prog.bnd"},
        {"only the source name", {"prog.sqc"}, "", ""},
    };
    // The services write the bind file under a temporary name beside it,
    // which the run puts in place with its other outputs.
    auto temporaryOf = [](std::string name) {
        if (name.empty()) return std::string();
        // Without a slash rfind returns npos, and adding 1 wraps it to 0, so the whole name counts
        // as the file's own. Dir/Prog.bnd gives Dir/.Prog.bnd.vprep- as the prefix.
        std::string::size_type own = name.rfind('/') + 1;
        return name.substr(0, own) + "." + name.substr(own) + ".vprep-";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        ASSERT_TRUE(start(c.arguments));
        endPrecompilation(precompilation);
        const scripted::InitCall& call = scripted::record().inits.at(0);
        EXPECT_EQ(call.programName, c.arguments[0]);
        EXPECT_EQ(call.databaseName, c.database);
        std::string prefix = temporaryOf(c.bindFile);
        EXPECT_EQ(call.bindFileName.substr(0, prefix.size()), prefix);
        // An empty prefix matches any name in the check above, so this length is what proves that
        // no bind file was passed. For X.BND the prefix has 13 characters and the whole name 25;
        // the last 12 are checked by number only.
        EXPECT_EQ(call.bindFileName.size(), prefix.empty() ? 0 : prefix.size() + 12);
        EXPECT_TRUE(call.passwordLengthNull);
        EXPECT_TRUE(call.passwordNull);
        EXPECT_TRUE(call.reservedNull);
    }
}

TEST_F(Options, MonitorFileNameAsTyped) {
    std::filesystem::create_directory("logs");
    struct Case {
        const char* option;
        const char* monitor;
    };
    const Case cases[] = {
        {"/M=Run.Log", "Run.Log"},
        {"-mOther.txt", "Other.txt"},
        {"/M=logs/Mon.pre/", "logs/Mon.pre"},
        {"/M", "prog.pre"},
        {"/M=", "prog.pre"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        // Two cases share prog.pre, so a file left by the earlier one must not satisfy the check
        // below.
        std::filesystem::remove(c.monitor);
        ASSERT_TRUE(start({"prog.sqc", "SAMPLE", c.option}));
        endPrecompilation(precompilation);
        EXPECT_EQ(readFile(c.monitor).rfind("Vantor precompiler for Kelmo Tarsa \n", 0), 0u);
    }
}

// Applies the options straight to the settings, without a start. Unlike normalised text, folder
// names keep their case, their equals signs and a closing slash. Each P adds a folder unless it is
// empty, whereas the last O replaces the one before it.
TEST(PassOptions, FolderAndFileNamesAreTakenAsTyped) {
    Precompilation run;
    PrecompilationSettings settings = settingsFor("prog.sqc", "SAMPLE");
    for (const char* option : {"/P=Lib Dir/x=y", "-p=/abs/inc/", "/P", "/P=", "/O=Out", "/o=Build/Gen",
                               "/D=Deps/prog.d", "/L", "/l=anything", "-t", "-s"})
        applyOption(run, option, settings);
    EXPECT_EQ(settings.pass.includeFolders, (std::vector<std::string>{"Lib Dir/x=y", "/abs/inc/"}));
    EXPECT_EQ(settings.pass.outputFolder, "Build/Gen");
    EXPECT_EQ(settings.pass.dependencyFile, "Deps/prog.d");
    EXPECT_TRUE(settings.pass.lineDirectives);
    EXPECT_TRUE(settings.pass.perThread);
    EXPECT_TRUE(settings.pass.statementBlocks);
    // Fresh settings have both switches off, so the values above come from -t and -s.
    EXPECT_FALSE(settingsFor("prog.sqc", "SAMPLE").pass.perThread);
    EXPECT_FALSE(settingsFor("prog.sqc", "SAMPLE").pass.statementBlocks);
    // None of them reaches the services.
    EXPECT_EQ(settings.bindFileName, "");
    EXPECT_EQ(settings.monitorFileName, "prog.pre");
}

// The 70000 characters exceed the limit of 65535, the largest length 16 bits can hold. The name is
// refused before sqlainit is called, yet the monitor file still gets its closing lines, although
// the test never calls endPrecompilation.
TEST_F(Options, OverlongDatabaseNameIsRefused) {
    testing::internal::CaptureStdout();
    EXPECT_FALSE(start({"prog.sqc", std::string(70000, 'D')}));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "database name too long: more than 65535 characters\n");
    EXPECT_TRUE(scripted::record().inits.empty());
    EXPECT_NE(readFile("prog.pre").find("\n\n Elapsed time: "), std::string::npos);
}

}  // namespace
