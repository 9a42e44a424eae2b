// vbind and vschema as a user runs them: files, aliases, reports and exit
// statuses.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "db/bind_file.h"
#include "tools/vbind_run.h"
#include "tools/vschema_run.h"
#include "tools_fixture.h"

namespace vantor::tools::testing {
namespace {

struct Outcome {
    int status = -1;
    std::string out, err;
};

using Program = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);

Outcome runProgram(Program program, const std::vector<std::string>& arguments) {
    std::ostringstream out, err;
    Outcome run;
    run.status = program(arguments, out, err);
    run.out = out.str();
    run.err = err.str();
    return run;
}

Outcome vbind(const std::vector<std::string>& arguments) { return runProgram(runVbind, arguments); }
Outcome vschema(const std::vector<std::string>& arguments) { return runProgram(runVschema, arguments); }

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using VbindTest = ToolsTest;

TEST_P(VbindTest, BindsThenNamesThePackageAndSectionADroppedColumnBreaks) {
    const std::string bindFile = (folder.path() / "payroll.bnd").string();
    ASSERT_TRUE(db::writeBindFile(bindFile, payrollPackage()).ok());

    Outcome bound = vbind({bindFile, "tools", "--isolation=CS"});
    EXPECT_EQ(bound.status, exitStatus::passed) << bound.err;
    EXPECT_EQ(bound.out, "vbind: package PAYROLL created in tools (5 sections)\n");
    Outcome passing = vbind({"--check", "tools"});
    EXPECT_EQ(passing.status, exitStatus::passed) << passing.err;
    EXPECT_EQ(passing.out, "PAYROLL: passes (5 sections)\nvbind: the package passes against tools\n");

    run("ALTER TABLE staff DROP COLUMN name");
    Outcome failing = vbind({"--check", "tools", "payroll"});
    EXPECT_EQ(failing.status, exitStatus::statementsFailed) << failing.err;
    EXPECT_TRUE(contains(failing.out, "PAYROLL section 1, line 10: -206 42703 ")) << failing.out;
    EXPECT_TRUE(contains(failing.out,
                         "\n    DECLARE c CURSOR FOR SELECT id, name FROM staff WHERE salary > :salary\n"
                         "PAYROLL: 1 of 5 sections fail\n"
                         "vbind: the package fails against tools\n"))
        << failing.out;

    // Binding again now is refused the same way, and the package stays.
    Outcome rejected = vbind({bindFile, "tools"});
    EXPECT_EQ(rejected.status, exitStatus::statementsFailed);
    EXPECT_TRUE(contains(rejected.out, "PAYROLL section 1, line 10: -206 42703 ")) << rejected.out;
    EXPECT_TRUE(contains(rejected.out, "vbind: package PAYROLL not created: 1 of 5 statements rejected by tools; "
                                       "the database is unchanged\n"))
        << rejected.out;
    auto kept = db::loadPackage(*db, "PAYROLL");
    ASSERT_TRUE(kept.ok() && kept->has_value());
    EXPECT_EQ((*kept)->options.isolation, 2u);
}

INSTANTIATE_TEST_SUITE_P(Backends, VbindTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

// Runs that stop before anything is checked: the message says why, the
// status is 2, and no database is made or changed.
TEST(VbindTrouble, StopsWithAReasonAndTouchesNothing) {
    TempFolder folder;
    setenv("VANTOR_DB_PATH", folder.path().c_str(), 1);
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };
    ASSERT_TRUE(db::writeBindFile(path("good.bnd"), payrollPackage()).ok());
    std::string text;
    {
        std::ifstream in(path("good.bnd"));
        std::ostringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    writeFile(path("cut.bnd"), text.substr(0, text.find("section 3")));
    db::Package lower = payrollPackage();
    lower.programName = "payroll";
    ASSERT_TRUE(db::writeBindFile(path("lower.bnd"), lower).ok());

    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    const Case cases[] = {
        {{"good.bnd"}, "vbind: give a bind file and the alias of a database\nusage: vbind"},
        {{path("none.bnd"), "sample"},
         "vbind: cannot read the bind file " + path("none.bnd") + ": No such file or directory\n"},
        // vprep /B wrote good.bnd; the name asked for differs in case only.
        {{path("GOOD.BND"), "sample"},
         "vbind: cannot read the bind file " + path("GOOD.BND") +
             ": No such file or directory; file names tell letter case apart, and there is " + path("good.bnd") + "\n"},
        {{path("cut.bnd"), "sample"}, "no \"end\" line"},
        {{path("lower.bnd"), "sample"}, "is not an upper-case name"},
        {{path("good.bnd"), "sample"}, "vbind: database sample not found"},
        {{"--check", "sample"}, "vbind: database sample not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[0]);
        Outcome run = vbind(c.arguments);
        EXPECT_EQ(run.status, exitStatus::trouble);
        EXPECT_TRUE(contains(run.err, c.message)) << run.err;
        EXPECT_EQ(run.out, "");
    }
    EXPECT_FALSE(std::filesystem::exists(path("sample.db")));
    unsetenv("VANTOR_DB_PATH");
}

TEST(Vschema, CreatesOnRequestAndKeepsNothingOfAFailedScript) {
    TempFolder folder;
    setenv("VANTOR_DB_PATH", folder.path().c_str(), 1);
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };
    writeFile(path("schema.sql"), std::string(staffTable) + ";\nCREATE INDEX staff_name ON staff (name);\n");
    writeFile(path("broken.sql"), "CREATE TABLE audit (id INTEGER);\nCREATE TABLE audit (id INTEGER);\n");

    Outcome missing = vschema({path("schema.sql"), "scratch"});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(contains(missing.err, "database scratch not found")) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(path("scratch.db")));

    Outcome failedNew = vschema({"--create", path("broken.sql"), "scratch"});
    EXPECT_EQ(failedNew.status, 1);
    EXPECT_FALSE(std::filesystem::exists(path("scratch.db")));

    Outcome created = vschema({"--create", path("schema.sql"), "scratch"});
    EXPECT_EQ(created.status, 0) << created.err;
    EXPECT_EQ(created.out, "vschema: " + path("schema.sql") + " applied to the new database scratch\n");

    Outcome refused = vschema({path("broken.sql"), "scratch"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.err, "nothing of it was kept")) << refused.err;
    auto db = db::open(db::resolveAlias("scratch"));
    ASSERT_TRUE(db.ok());
    EXPECT_TRUE((*db)->prepare("SELECT name FROM staff").ok());
    EXPECT_FALSE((*db)->prepare("SELECT id FROM audit").ok());

    EXPECT_EQ(vschema({"--force", "a.sql", "b"}).status, 2);
    EXPECT_EQ(vschema({path("nothing.sql"), "scratch"}).status, 2);
    unsetenv("VANTOR_DB_PATH");
}

// A database vschema made for a script that fails goes with it, on the
// server too; --wal chooses the journal of a new SQLite file only.
TEST(Vschema, AFailedCreateLeavesNoDatabaseAndWalIsForNewFilesOnly) {
    TempFolder folder;
    setenv("VANTOR_DB_PATH", folder.path().c_str(), 1);
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };
    writeFile(path("schema.sql"), std::string(staffTable) + ";\n");
    writeFile(path("broken.sql"), "CREATE TABLE audit (id INTEGER);\nCREATE TABLE audit (id INTEGER);\n");

    EXPECT_EQ(vschema({"--create", "--wal", path("broken.sql"), "scratch"}).status, 1);
    EXPECT_FALSE(std::filesystem::exists(path("scratch.db")));
    Outcome wal = vschema({"--create", "--wal", path("schema.sql"), "scratch"});
    EXPECT_EQ(wal.status, 0) << wal.err;
    {
        auto db = db::open(db::resolveAlias("scratch"));
        ASSERT_TRUE(db.ok());
        auto mode = (*db)->prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.ok() && *(*mode)->step());
        EXPECT_EQ((*mode)->text(0), "wal");
    }
    Outcome again = vschema({"--create", "--wal", path("schema.sql"), "scratch"});
    EXPECT_EQ(again.status, 2);
    EXPECT_TRUE(contains(again.err, "exists already")) << again.err;
    EXPECT_EQ(vschema({"--wal", path("schema.sql"), "scratch"}).status, 2);

    if (!vantor::testing::testServerUri().empty()) {
        vantor::testing::PgDatabase scratch;  // only for a name nobody uses
        ASSERT_TRUE(scratch.ok()) << scratch.error();
        const std::string name = scratch.name() + "_new";
        setenv("VANTOR_DB_FRESH", vantor::testing::withDatabase(vantor::testing::testServerUri(), name).c_str(), 1);
        Outcome failed = vschema({"--create", path("broken.sql"), "fresh"});
        EXPECT_EQ(failed.status, 1);
        EXPECT_TRUE(contains(failed.err, "nothing of it was kept")) << failed.err;
        auto admin = db::open(vantor::testing::postgresTarget(vantor::testing::testServerUri()));
        ASSERT_TRUE(admin.ok());
        auto count = (*admin)->prepare("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'");
        ASSERT_TRUE(count.ok() && *(*count)->step());
        EXPECT_EQ((*count)->integer(0), 0) << "the new database was dropped again";
        EXPECT_EQ(vschema({"--create", "--wal", path("schema.sql"), "fresh"}).status, 2);
        unsetenv("VANTOR_DB_FRESH");
    }
    unsetenv("VANTOR_DB_PATH");
}

// A URI with a password that cannot be used is described, never shown:
// libpq's own parse errors would have repeated the password.
TEST(Tools, AnUnusableUriIsNeverRepeated) {
    TempFolder folder;
    const std::string script = (folder.path() / "schema.sql").string();
    writeFile(script, std::string(staffTable) + ";\n");
    const std::string bindFile = (folder.path() / "payroll.bnd").string();
    ASSERT_TRUE(db::writeBindFile(bindFile, payrollPackage()).ok());
    setenv("VANTOR_DB_SECRETIVE", "postgresql://app:Pa%zzW0rd@localhost/db", 1);
    const std::vector<std::string> runs[] = {{"--create", script, "secretive"}, {bindFile, "secretive"}};
    for (const auto& arguments : runs) {
        SCOPED_TRACE(arguments[0]);
        Outcome run = runProgram(arguments.size() == 3 ? runVschema : runVbind, arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, "VANTOR_DB_SECRETIVE holds no usable PostgreSQL connection URI")) << run.err;
        EXPECT_FALSE(contains(run.err + run.out, "W0rd")) << run.err;
    }
    unsetenv("VANTOR_DB_SECRETIVE");
}

// An alias is a name, never a path: nothing is made or opened outside the
// database folder, whatever the alias says.
TEST(Tools, AnAliasThatIsAPathIsRefusedBeforeAnyFileIsTouched) {
    TempFolder folder;
    std::filesystem::create_directory(folder.path() / "inner");
    setenv("VANTOR_DB_PATH", (folder.path() / "inner").c_str(), 1);
    const auto path = [&](const char* name) { return (folder.path() / name).string(); };
    writeFile(path("schema.sql"), std::string(staffTable) + ";\n");
    ASSERT_TRUE(db::writeBindFile(path("payroll.bnd"), payrollPackage()).ok());
    const std::string outside = path("x");
    struct Case {
        Program program;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {runVschema, {"--create", path("schema.sql"), "../x"}},
        {runVschema, {"--create", path("schema.sql"), outside}},
        {runVschema, {"--create", path("schema.sql"), "x;y"}},
        {runVbind, {path("payroll.bnd"), "../x"}},
        {runVbind, {path("payroll.bnd"), "a.b"}},
        {runVbind, {"--check", "../x"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments[c.arguments.size() - 1]);
        Outcome run = runProgram(c.program, c.arguments);
        EXPECT_EQ(run.status, 2);
        EXPECT_TRUE(contains(run.err, "is not a database alias")) << run.err;
    }
    EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder.path() / "inner"), {}),
              std::vector<std::filesystem::path>{});
    EXPECT_FALSE(std::filesystem::exists(path("x.db")));
    EXPECT_FALSE(std::filesystem::exists(path("x;y.db")));
    unsetenv("VANTOR_DB_PATH");
}

}  // namespace
}  // namespace vantor::tools::testing
