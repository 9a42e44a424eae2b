// Packages stored by real vprep processes: several at once against one
// SQLite database wait for each other's locks, so every package is stored,
// whether the program runs DDL at precompile time or only reads; a package
// that cannot be stored is reported with its reason on standard error.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

// A program that creates a table of its own, so its precompilation holds a
// write lock from that statement to its end.
const char* const programWithTable =
    "EXEC SQL INCLUDE SQLCA;\n"
    "EXEC SQL BEGIN DECLARE SECTION;\n"
    "int n;\n"
    "EXEC SQL END DECLARE SECTION;\n"
    "int main() {\n"
    "    EXEC SQL CONNECT TO sample;\n"
    "    EXEC SQL SELECT COUNT(*) INTO :n FROM staff;\n"
    "    EXEC SQL CREATE TABLE scratch(a INTEGER);\n"
    "    EXEC SQL INSERT INTO scratch VALUES (:n);\n"
    "    EXEC SQL SELECT COUNT(*) INTO :n FROM scratch;\n"
    "    return 0;\n"
    "}\n";

class StoringPackages : public ::testing::Test {
protected:
    void SetUp() override {
        auto created = vantor::db::openOrCreate(target());
        ASSERT_TRUE(created.ok()) << created.error().message;
        auto loaded = (*created)->execute(contents(fs::path(VANTOR_EXAMPLES_DIR) / "sample.sql"));
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }

    vantor::db::Target target() const { return vantor::db::testing::fileTarget(folder.path() / "sample.db"); }

    // Runs vprep on each program at the same time; gives each one's exit
    // status.  Its standard error is in <program>.err.
    std::vector<int> precompileAtOnce(const std::vector<std::string>& programs) {
        std::vector<int> status(programs.size(), -1);
        std::vector<std::thread> runs;
        for (std::size_t i = 0; i < programs.size(); ++i)
            runs.emplace_back([&, i] {
                const std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP
                                            "' " + programs[i] + ".sqc SAMPLE > /dev/null 2> " + programs[i] + ".err";
                status[i] = std::system(command.c_str());
            });
        for (std::thread& run : runs) run.join();
        return status;
    }

    void write(const std::string& program, const std::string& text) {
        std::ofstream(folder.path() / (program + ".sqc")) << text;
    }

    vantor::db::testing::TempFolder folder;
};

TEST_F(StoringPackages, ConcurrentPrecompilationsEachStoreTheirPackage) {
    const std::string report = contents(fs::path(VANTOR_EXAMPLES_DIR) / "report.sqc");
    const std::vector<std::string> programs = {"reada", "readb", "readc", "tablea", "tableb", "tablec"};
    for (const std::string& program : programs) write(program, program.rfind("read", 0) == 0 ? report : programWithTable);

    // The first round creates the package tables, the later ones replace
    // the packages.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const std::vector<int> status = precompileAtOnce(programs);
        for (std::size_t i = 0; i < programs.size(); ++i) {
            SCOPED_TRACE(programs[i]);
            EXPECT_EQ(status[i], 0);
            const std::string monitor = contents(folder.path() / (programs[i] + ".pre"));
            EXPECT_NE(monitor.find("access program created"), std::string::npos) << monitor;
            EXPECT_EQ(contents(folder.path() / (programs[i] + ".err")),
                      "vprep: " + programs[i] + ".sqc: 0 errors, 0 warnings; access program created\n");
        }
    }
    auto opened = vantor::db::open(target());
    ASSERT_TRUE(opened.ok());
    auto packages = vantor::db::loadAllPackages(**opened);
    ASSERT_TRUE(packages.ok()) << packages.error().message;
    EXPECT_EQ(packages->size(), programs.size());
    // The tables the programs create were only there while each was checked.
    EXPECT_FALSE((*opened)->prepare("SELECT a FROM scratch").ok());
}

TEST_F(StoringPackages, AStoreThatFailsSaysWhy) {
    // A view where the package table belongs: the store cannot write there.
    auto opened = vantor::db::open(target());
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE((*opened)->execute("CREATE VIEW vantor_packages AS SELECT 1 AS id, 'OTHER' AS program").ok());
    write("report", contents(fs::path(VANTOR_EXAMPLES_DIR) / "report.sqc"));
    EXPECT_EQ(precompileAtOnce({"report"}), std::vector<int>{1 << 8});
    EXPECT_NE(contents(folder.path() / "report.pre").find("WARNING - ACCESS PROGRAM NOT CREATED"), std::string::npos);
    EXPECT_EQ(contents(folder.path() / "report.err"),
              "vantor services: the package REPORT could not be stored: the database rejects the statement: "
              "cannot modify vantor_packages because it is a view\n"
              "vprep: report.sqc: 0 errors, 0 warnings; access program not created\n");
}

}  // namespace
