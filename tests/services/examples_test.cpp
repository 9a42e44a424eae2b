// The examples through the real vprep against the sample database: the
// clean programs create their package and bind file, and the program with
// deliberate mistakes gets one report per mistake, at its line, and no
// package.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/db.h"
#include "db/package.h"
#include "db/temp_database.h"

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ExamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = vantor::db::openOrCreate(vantor::db::testing::fileTarget(folder.path() / "sample.db"));
        ASSERT_TRUE(created.ok()) << created.error().message;
        auto loaded = (*created)->execute(contents(fs::path(VANTOR_EXAMPLES_DIR) / "sample.sql"));
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }

    // Precompiles an example in the test's folder; returns its monitor file.
    std::string precompile(const std::string& program) {
        fs::copy_file(fs::path(VANTOR_EXAMPLES_DIR) / (program + ".sqc"), folder.path() / (program + ".sqc"));
        std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP "' " +
                              program + ".sqc SAMPLE /B > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return contents(folder.path() / (program + ".pre"));
    }

    std::optional<vantor::db::Package> package(const std::string& program) {
        auto opened = vantor::db::open(vantor::db::testing::fileTarget(folder.path() / "sample.db"));
        auto loaded = vantor::db::loadPackage(**opened, program);
        EXPECT_TRUE(loaded.ok());
        return loaded.ok() ? *loaded : std::nullopt;
    }

    vantor::db::testing::TempFolder folder;
};

TEST_F(ExamplesTest, CleanProgramsCreateTheirPackageAndBindFile) {
    for (const char* program : {"report", "raise", "dynamic"}) {
        SCOPED_TRACE(program);
        std::string monitor = precompile(program);
        EXPECT_EQ(monitor.find("Precompiler Error"), std::string::npos) << monitor;
        EXPECT_NE(monitor.find("access program created"), std::string::npos) << monitor;
        EXPECT_NE(monitor.find("bind program created"), std::string::npos) << monitor;
        std::string name = program;
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(package(name));
        EXPECT_TRUE(fs::exists(folder.path() / (std::string(program) + ".bnd")));
    }
}

TEST_F(ExamplesTest, MistakesAreReportedAtTheirLines) {
    std::string monitor = precompile("mistakes");
    struct Report {
        int line;
        int code;
        const char* words;
    };
    const Report expected[] = {
        {18, -204, "no such table: employees"},
        {19, -206, "no such column: salaryy"},
        {20, -326, "INTO list names 1 host variable(s) but the result has 2 column(s)"},
        {21, -303, "staffId (int) cannot hold column name of type VARCHAR(20)"},
        {22, -313, "salary is declared twice, as double and as int"},
        {23, -312, "variable missing is not declared"},
        {24, -501, "NOWHERE is not declared"},
        {25, -84, "is not a statement the services support"},
    };
    std::regex header(R"(\* \* \* \* Precompiler Error: (-?\d+)At source line: (\d+)\n((?:.+\n)+?)Variables used:)");
    std::vector<std::smatch> reports(std::sregex_iterator(monitor.begin(), monitor.end(), header),
                                     std::sregex_iterator());
    ASSERT_EQ(reports.size(), std::size(expected)) << monitor;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(std::stoi(reports[i][2]), expected[i].line);
        EXPECT_EQ(std::stoi(reports[i][1]), expected[i].code);
        std::string message = std::regex_replace(reports[i][3].str(), std::regex("\n"), " ");
        EXPECT_NE(message.find(expected[i].words), std::string::npos) << message;
    }
    EXPECT_NE(monitor.find("WARNING - ACCESS PROGRAM NOT CREATED"), std::string::npos);
    EXPECT_NE(monitor.find("WARNING - BIND PROGRAM NOT CREATED"), std::string::npos);
    EXPECT_FALSE(package("MISTAKES"));
    EXPECT_FALSE(fs::exists(folder.path() / "mistakes.bnd"));
}

}  // namespace
