// Creating packages from bind files: checked first, stored whole or not at
// all, the database left as it was apart from the package.
#include <gtest/gtest.h>

#include <optional>

#include "interface/code_table.h"
#include "tools/bind_package.h"
#include "tools_fixture.h"

namespace vantor::tools::testing {
namespace {

using BindTest = ToolsTest;

// Binds with isolation 1 and blocking 0 overridden and reads the package back from the database to
// see what was really stored. A second bind with another token and no overrides then has to
// replace the first.
TEST_P(BindTest, StoresTheCheckedPackageWithTheOverridesAndUndoesItsDefinitions) {
    auto bound = bindPackage(*db, payrollPackage(), BindOverrides{1, 0});
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    EXPECT_TRUE(bound->rejected.empty());
    EXPECT_TRUE(bound->stored);
    EXPECT_FALSE(bound->replaced);

    auto stored = db::loadPackage(*db, "PAYROLL");
    // Loading can succeed and still find no package, so both levels are checked before the double
    // dereference below.
    ASSERT_TRUE(stored.ok() && stored->has_value());
    const db::Package& package = **stored;
    EXPECT_EQ(package.token, "0123456789abcdef");
    EXPECT_EQ(package.options.isolation, 1u);
    EXPECT_EQ(package.options.blocking, 0u);
    EXPECT_EQ(package.options.dateFormat, 3u);  // not overridden: the bind file's
    EXPECT_NE(package.createdAt, "2026-01-01T00:00:00Z");
    // The vector counts from zero and the sections from one, so sections[4] is section 5.
    ASSERT_EQ(package.sections.size(), 5u);
    EXPECT_TRUE(package.sections[0].readOnly);
    EXPECT_FALSE(package.sections[2].readOnly);
    EXPECT_EQ(package.sections[4].inputs.size(), 2u);
    // The program's CREATE TABLE ran for the check of section 5 only.
    EXPECT_FALSE(hasTable("audit"));
    // A transaction still open here would mean the bind had neither committed nor undone its work.
    EXPECT_FALSE(db->inTransaction());

    auto again = bindPackage(*db, payrollPackage("fedcba9876543210"), {});
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_TRUE(again->replaced);
    auto replaced = db::loadPackage(*db, "PAYROLL");
    ASSERT_TRUE(replaced.ok() && replaced->has_value());
    EXPECT_EQ((*replaced)->token, "fedcba9876543210");
    // The first bind's isolation of 1 must not carry over: without an override the value is the
    // bind file's again.
    EXPECT_EQ((*replaced)->options.isolation, 0u);
}

// Stores a sound package first, then binds one of the same name with faults in several sections.
// All failures must be listed in one go, and the token shows which of the two packages the
// database holds afterwards.
TEST_P(BindTest, RejectedStatementsAreReportedAndTheEarlierPackageStays) {
    ASSERT_TRUE(bindPackage(*db, payrollPackage(), {}).ok());

    db::Package changed = payrollPackage("fedcba9876543210");
    changed.sections[1].sql = "SELECT wage FROM staff WHERE id = $1";
    changed.sections[2].sql = "UPDATE staf SET salary = $1 WHERE id = $2";
    // Emptying these outputs adds no entry to the rejected list, which holds sections 1 to 3 only.
    changed.sections[4].outputs = {};
    changed.sections[0].outputs[1].sqlType = 496;  // an int for the name column
    auto bound = bindPackage(*db, changed, {});
    // The bind itself succeeds even though statements are rejected; those show up in the rejected
    // list and in the stored flag.
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    EXPECT_FALSE(bound->stored);

    struct Expected {
        uint16_t section;
        uint32_t line;
        int32_t sqlcode;
    };
    // The entries are in section order, not in the order of the changes above. Because the failing
    // sections are the first three, index i also finds the changed section in the package.
    const Expected expected[] = {{1, 10, sqlcodes::typeMismatch},
                                 {2, 14, sqlcodes::unknownColumn},
                                 {3, 15, sqlcodes::unknownTable}};
    // The sizes must agree before the loop, which indexes the rejected list by the expected one.
    ASSERT_EQ(bound->rejected.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("section " + std::to_string(expected[i].section));
        const SectionProblem& problem = bound->rejected[i];
        EXPECT_EQ(problem.section, expected[i].section);
        EXPECT_EQ(problem.sourceLine, expected[i].line);
        EXPECT_EQ(problem.failure.sqlcode, expected[i].sqlcode) << problem.failure.message;
        EXPECT_EQ(problem.statement, changed.sections[i].statement);
    }

    auto kept = db::loadPackage(*db, "PAYROLL");
    ASSERT_TRUE(kept.ok() && kept->has_value());
    EXPECT_EQ((*kept)->token, "0123456789abcdef");
    EXPECT_FALSE(hasTable("audit"));
    EXPECT_FALSE(db->inTransaction());
}

// A section that uses a table the package creates further down is checked
// against that CREATE after the other sections, as the services check it;
// it fails there only for what the table lacks.
TEST_P(BindTest, SectionsThatUseAProgramTableBeforeItsCreationAreCheckedAgainstIt) {
    db::Package package = payrollPackage();
    std::swap(package.sections[3], package.sections[4]);
    package.sections[3].number = 4;
    package.sections[4].number = 5;
    auto bound = bindPackage(*db, package, {});
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    EXPECT_TRUE(bound->rejected.empty()) << bound->rejected[0].failure.message;
    EXPECT_FALSE(hasTable("audit"));

    package.sections[3].sql = "INSERT INTO audit (id, remark) VALUES ($1, $2)";
    bound = bindPackage(*db, package, {});
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    ASSERT_EQ(bound->rejected.size(), 1u);
    EXPECT_EQ(bound->rejected[0].section, 4);
    EXPECT_EQ(bound->rejected[0].failure.sqlcode, sqlcodes::unknownColumn) << bound->rejected[0].failure.message;
}

// A cursor the bind file marks as blocking blocks where the database bound
// into lets it, never where it is not marked, and not at all with a
// blocking option given.
TEST_P(BindTest, BlockingCursorsOfTheFileBlockWhereThisDatabaseLetsThem) {
    using K = db::SectionKind;
    // The table is made outside the package because section 2 inserts into it and would otherwise
    // be rejected.
    run("CREATE TABLE log (id INTEGER)");
    db::Package package = payrollPackage();
    package.sections = {section(1, K::Cursor, 10, "SELECT id, name FROM staff",
                                "DECLARE c CURSOR FOR SELECT id, name FROM staff"),
                        section(2, K::Modify, 11, "INSERT INTO log VALUES (1)", "INSERT INTO log VALUES (1)")};
    package.sections[0].cursorName = "C";
    struct Case {
        const char* name;
        bool inFile;
        std::optional<uint32_t> blocking;
        bool blocks;
    };
    const Case cases[] = {
        {"marked", true, std::nullopt, true},
        {"not marked", false, std::nullopt, false},
        {"marked, /K=NO given", true, 2, false},
        {"marked, /K=ALL given", true, 1, false},
    };
    // Binds the package with the given mark and option and returns the flag as stored, each call
    // replacing the package of the call before. The checks are EXPECTs because a fatal assertion
    // can't be used in a function that returns a value. A failed load also returns false, but the
    // EXPECT above it has reported it by then.
    auto boundFlag = [&](bool inFile, std::optional<uint32_t> blocking) {
        package.sections[0].blocks = inFile;
        auto bound = bindPackage(*db, package, BindOverrides{std::nullopt, blocking});
        EXPECT_TRUE(bound.ok() && bound->stored) << (bound.ok() ? "rejected" : bound.error().message);
        auto stored = db::loadPackage(*db, "PAYROLL");
        EXPECT_TRUE(stored.ok() && stored->has_value());
        return stored.ok() && stored->has_value() && (*stored)->sections[0].blocks;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(boundFlag(c.inFile, c.blocking), c.blocks);
    }
    // Here a write to log changes staff too.
    run(GetParam() == Backend::Sqlite
            ? "CREATE TRIGGER log_pay AFTER INSERT ON log BEGIN UPDATE staff SET salary = 0; END"
            : "CREATE RULE log_pay AS ON INSERT TO log DO ALSO UPDATE staff SET salary = 0");
    // The package is the same as in the first case, which blocks. Now its INSERT INTO log also
    // updates staff, the table the cursor reads, so the database's rules alone turn the flag off.
    EXPECT_FALSE(boundFlag(true, std::nullopt));
}

// Each TEST_P above runs once on each backend. The test below takes no parameter and needs no
// database.
INSTANTIATE_TEST_SUITE_P(Backends, BindTest, ::testing::Values(Backend::Sqlite, Backend::Postgres), backendName);

TEST(PackageDefect, NamesWhatTheRunTimeCouldNotUse) {
    struct Case {
        const char* program;
        const char* token;
        bool sound;
    };
    // Each unsound row breaks one rule: an empty name, a name of 21 characters, a small letter, a
    // blank, then a token with capitals, one of 15 characters and one with a letter that is not a
    // hexadecimal digit.
    const Case cases[] = {
        {"PAYROLL", "0123456789abcdef", true},
        {"PAY-2", "0123456789abcdef", true},
        {"", "0123456789abcdef", false},
        {"ABCDEFGHIJKLMNOPQRSTU", "0123456789abcdef", false},
        {"Payroll", "0123456789abcdef", false},
        {"PAY ROLL", "0123456789abcdef", false},
        {"PAYROLL", "0123456789ABCDEF", false},
        {"PAYROLL", "0123456789abcde", false},
        {"PAYROLL", "0123456789abcdeg", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " " + c.token);
        db::Package package;
        package.programName = c.program;
        package.token = c.token;
        // An empty text means no defect. Only the name and token are filled in, so a package
        // without sections counts as sound here.
        EXPECT_EQ(packageDefect(package).empty(), c.sound) << packageDefect(package);
    }
}

}  // namespace
}  // namespace vantor::tools::testing
