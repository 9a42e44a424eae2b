// Re-checking stored packages after the schema changed: the failing
// package and section are named, the rest passes, nothing changes.
#include <gtest/gtest.h>

#include "interface/code_table.h"
#include "tools/bind_package.h"
#include "tools/check_packages.h"
#include "tools_fixture.h"

namespace vantor::tools::testing {
namespace {

// Gives each test a database with two stored packages: PAYROLL with five sections, and ROSTER,
// whose single query depends on little of the schema. A test changes the schema and then checks
// which package suffers.
class CheckTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        // A skip or fatal failure in the base SetUp only leaves that function, so without this
        // return the lines below would go on to use db.
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(bindPackage(*db, payrollPackage(), {}).ok());
        // A second program that reads only the id column.
        db::Package other;
        other.programName = "ROSTER";
        other.token = "00000000000000aa";
        other.sections = {section(1, db::SectionKind::Query, 7, "SELECT id FROM staff WHERE id = $1",
                                  "SELECT id INTO :id FROM staff WHERE id = :id", {hostVariable("id", 496, 4)},
                                  {hostVariable("id", 496, 4)})};
        ASSERT_TRUE(bindPackage(*db, other, {}).ok());
    }

    // An empty list asks for all stored packages. If the check itself fails, the result is empty,
    // so the size assertion in each test stops it before it indexes anything.
    std::vector<PackageCheck> check(const std::vector<std::string>& programs = {}) {
        auto checks = checkStoredPackages(*db, programs);
        EXPECT_TRUE(checks.ok()) << checks.error().message;
        return checks.ok() ? *checks : std::vector<PackageCheck>{};
    }
};

TEST_P(CheckTest, EveryPackagePassesAnUnchangedSchema) {
    auto checks = check();
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_EQ(checks[0].program, "PAYROLL");
    EXPECT_EQ(checks[0].sections, 5u);
    EXPECT_TRUE(checks[0].passes());
    EXPECT_EQ(checks[1].program, "ROSTER");
    EXPECT_TRUE(checks[1].passes());
    // The check has to try PAYROLL's CREATE TABLE for the section that uses the table, and must
    // leave no trace of it.
    EXPECT_FALSE(hasTable("audit"));
    EXPECT_FALSE(db->inTransaction());
}

// Only section 1 of PAYROLL fails when name goes. ROSTER reads just id and still passes, so one
// package's problem doesn't spread to the other.
TEST_P(CheckTest, ADroppedColumnNamesThePackageAndTheSectionsThatUseIt) {
    run("ALTER TABLE staff DROP COLUMN name");
    auto checks = check();
    ASSERT_EQ(checks.size(), 2u);
    const PackageCheck& payroll = checks[0];
    ASSERT_EQ(payroll.problems.size(), 1u);
    EXPECT_EQ(payroll.problems[0].section, 1);
    EXPECT_EQ(payroll.problems[0].sourceLine, 10u);
    EXPECT_EQ(payroll.problems[0].failure.sqlcode, sqlcodes::unknownColumn);
    EXPECT_NE(payroll.problems[0].failure.message.find("name"), std::string::npos) << payroll.problems[0].failure.message;
    EXPECT_TRUE(checks[1].passes());
}

TEST_P(CheckTest, AChangedTypeThatAHostVariableCannotHoldIsReported) {
    run("DROP TABLE staff");
    run("CREATE TABLE staff (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, salary VARCHAR(10))");
    auto checks = check({"PAYROLL"});
    ASSERT_EQ(checks.size(), 1u);
    // The SELECT INTO reads salary into a double.  (PostgreSQL, which knows
    // parameter types, refuses the cursor's double parameter as well.)
    const SectionProblem* selectInto = nullptr;
    // Picks out section 2 instead of counting problems, because the number differs between the
    // backends. The pointer refers into checks, which outlives it.
    for (const SectionProblem& problem : checks[0].problems)
        if (problem.section == 2) selectInto = &problem;
    ASSERT_NE(selectInto, nullptr);
    EXPECT_EQ(selectInto->failure.sqlcode, sqlcodes::typeMismatch) << selectInto->failure.message;
}

// The order asked for is not the alphabetical one, so sorted results would show. NOPE still gets
// an entry, marked missing, and PAYROLL after it is checked as usual.
TEST_P(CheckTest, ProgramsAskedForAreCheckedInTheirOrderAndAMissingOneFails) {
    auto checks = check({"ROSTER", "NOPE", "PAYROLL"});
    ASSERT_EQ(checks.size(), 3u);
    EXPECT_EQ(checks[0].program, "ROSTER");
    EXPECT_TRUE(checks[0].passes());
    EXPECT_EQ(checks[1].program, "NOPE");
    EXPECT_TRUE(checks[1].missing);
    EXPECT_FALSE(checks[1].passes());
    EXPECT_TRUE(checks[2].passes());
}

INSTANTIATE_TEST_SUITE_P(Backends, CheckTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

}  // namespace
}  // namespace vantor::tools::testing
