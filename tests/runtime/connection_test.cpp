// Connecting by alias, packages checked against the program, and what a
// program gets when it is not connected.
#include "runtime_fixture.h"

#include "db/package_tables.h"
#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

using Kind = db::SectionKind;

class ConnectionTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(a integer)");
        package.sections.push_back(section(1, Kind::Modify, "insert into t values (1)"));
    }
};

TEST_F(ConnectionTest, AliasIgnoresCaseAndSurroundingBlanks) {
    store();
    EXPECT_EQ(connect("  sample  "), 0) << message();
    EXPECT_EQ(std::string(ca.sqlcaid, 8), "SQLCA   ");
    EXPECT_EQ(ca.sqlcabc, 136);
    EXPECT_EQ(exec(24, 1), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 1);
}

TEST_F(ConnectionTest, EnvironmentVariableNamesTheFile) {
    auto other = db::openOrCreate(target("elsewhere.db"));
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE((*other)->execute("create table t(a integer)").ok());
    ASSERT_TRUE(db::storePackage(**other, package).ok());
    other->reset();
    setenv("VANTOR_DB_SAMPLE", target("elsewhere.db").location.c_str(), 1);
    EXPECT_EQ(connect(), 0) << message();
    EXPECT_EQ(exec(24, 1), 0) << message();
    disconnect();
    unsetenv("VANTOR_DB_SAMPLE");
    EXPECT_EQ(scalar("select count(*) from t"), 0);
}

TEST_F(ConnectionTest, UnknownAliasCreatesNothing) {
    EXPECT_EQ(connect("NOSUCH"), sqlcodes::databaseNotFound);
    EXPECT_NE(message().find("NOSUCH"), std::string::npos) << message();
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "nosuch.db"));
    EXPECT_EQ(exec(24, 1), sqlcodes::notConnected);
}

TEST_F(ConnectionTest, BadModeOrEmptyNameIsRefused) {
    EXPECT_EQ(connect("SAMPLE", 'Q'), sqlcodes::invalidCall);
    EXPECT_EQ(connect("   "), sqlcodes::invalidCall);
}

TEST_F(ConnectionTest, AnUnusableUriLeavesNoPasswordInTheSqlca) {
    setenv("VANTOR_DB_SECRETIVE", "postgresql://app:Pa%zzW0rd@localhost/db", 1);
    EXPECT_EQ(connect("SECRETIVE"), sqlcodes::connectionLost);
    const std::string area(reinterpret_cast<const char*>(&ca), sizeof ca);
    EXPECT_EQ(area.find("W0rd"), std::string::npos) << message();
    EXPECT_NE(message().find("VANTOR_DB_SECRETIVE"), std::string::npos) << message();
    unsetenv("VANTOR_DB_SECRETIVE");
}

TEST_F(ConnectionTest, AnAliasThatIsAPathIsRefused) {
    // From the folder below, "../sample" would be the file sample.db.
    store();
    std::filesystem::create_directory(folder.path() / "below");
    setenv("VANTOR_DB_PATH", (folder.path() / "below").c_str(), 1);
    EXPECT_EQ(connect("../sample"), sqlcodes::databaseNotFound);
    EXPECT_NE(message().find("is not a database alias"), std::string::npos) << message();
    EXPECT_EQ(exec(24, 1), sqlcodes::notConnected);
    setenv("VANTOR_DB_PATH", folder.path().c_str(), 1);
}

TEST_F(ConnectionTest, NeverConnectedGivesNotConnectedForEveryCall) {
    for (unsigned call : {20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u}) {
        SCOPED_TRACE(call);
        EXPECT_EQ(exec(call, 1), sqlcodes::notConnected);
        EXPECT_EQ(std::string(ca.sqlstate, 5), "08003");
    }
    EXPECT_EQ(disconnect(), 0);
}

TEST_F(ConnectionTest, MissingPackage) {
    EXPECT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), sqlcodes::packageMissing);
    EXPECT_NE(message().find("PROG"), std::string::npos) << message();
    // COMMIT needs no package.
    EXPECT_EQ(commit(), 0);
}

TEST_F(ConnectionTest, PackageFromAnotherPrecompilation) {
    package.token = "fedcba9876543210";
    package.sourcePath = "/home/u/hand/prog.sqc";
    package.createdAt = "2026-12-22T01:26:53Z";
    store();
    EXPECT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), sqlcodes::packageOutOfDate);
    // What to do, and who replaced the package: when and from where.
    char text[1024];
    ASSERT_GT(sqlaintp(text, sizeof text, 0, &ca), 0);
    for (const char* part : {"(stored 2026-12-22T01:26:53Z from /home/u/hand/prog.sqc)", "vbind PROG.BND ",
                             "or precompile, rebuild and run the program again"})
        EXPECT_NE(std::string(text).find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(exec(24, 1), sqlcodes::packageOutOfDate);
    disconnect();
    EXPECT_EQ(scalar("select count(*) from t"), 0);
}

// Rows of the package tables edited by hand no longer give the digest
// stored with them: the program is refused instead of running other SQL.
TEST_F(ConnectionTest, AnEditedPackageIsRefusedWithoutRunningAnything) {
    run("create table other(a integer)");
    run("insert into other values (1)");
    store();
    const db::PackageTables tables = db::packageTables(setup->backend());
    struct Case {
        const char* name;
        std::string edit;
    };
    const Case cases[] = {
        {"statement text", "update " + tables.sections + " set sql_text = 'delete from other'"},
        {"host variables", "update " + tables.sections + " set inputs = '1:x 496 4 0;'"},
        {"option", "update " + tables.packages + " set isolation = 1"},
        {"blocking flag", "update " + tables.sections + " set blocks = 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store();
        run(c.edit);
        ASSERT_EQ(connect(), 0) << message();
        EXPECT_EQ(exec(24, 1), sqlcodes::packageOutOfDate);
        EXPECT_NE(message().find("digest"), std::string::npos) << message();
        disconnect();
        EXPECT_EQ(scalar("select count(*) from other"), 1);
        EXPECT_EQ(scalar("select count(*) from t"), 0);
    }
    store();
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), 0) << message();
}

TEST_F(ConnectionTest, IdentifierNotWrittenByThePrecompiler) {
    store();
    std::memcpy(programId, "XXXX", 4);
    EXPECT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), sqlcodes::invalidCall);
}

TEST_F(ConnectionTest, ConnectAgainKeepsTheSessionAndAnotherDatabaseLeavesItOpen) {
    store();
    auto other = db::openOrCreate(target("other.db"));
    ASSERT_TRUE(other.ok());
    other->reset();
    ASSERT_EQ(connect(), 0);
    ASSERT_EQ(exec(24, 1), 0);
    EXPECT_EQ(connect("sample"), 0);  // same database: the transaction goes on
    // Another database is a second connection; SAMPLE's work stays open.
    EXPECT_EQ(connect("OTHER"), 0) << message();
    EXPECT_EQ(exec(24, 1), sqlcodes::packageMissing);
    EXPECT_EQ(connect("SAMPLE"), 0) << message();
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 1);
}

TEST_F(ConnectionTest, ExclusiveModeShutsOutOthers) {
    store();
    ASSERT_EQ(connect("SAMPLE", 'X'), 0) << message();
    EXPECT_EQ(exec(24, 1), 0) << message();
    EXPECT_EQ(commit(), 0);
    auto statement = setup->prepare("select count(*) from t");
    const bool blocked = !statement.ok() || !(*statement)->step().ok();
    EXPECT_TRUE(blocked);
    disconnect();
    EXPECT_EQ(scalar("select count(*) from t"), 1);
}

TEST_F(ConnectionTest, ExclusiveModeRefusedWhileAnotherHoldsTheDatabase) {
    store();
    run("begin exclusive");
    EXPECT_EQ(connect("SAMPLE", 'X'), sqlcodes::databaseInUse) << message();
    EXPECT_EQ(exec(24, 1), sqlcodes::notConnected);
    run("rollback");
}

}  // namespace
}  // namespace vantor::runtime::testing
