// Sections that run on their own: SELECT INTO, changes, DDL, and the calls
// that describe their host variables.
#include "runtime_fixture.h"

#include <cstring>
#include <functional>

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

using Kind = db::SectionKind;

class StatementTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(k integer primary key, name text, qty integer)");
        run("insert into t values (1, 'one', 10), (2, 'two', 20), (3, 'three', 20)");
        package.sections = {
            section(1, Kind::Query, "select name, qty from t where k = $1", 1, 2),
            section(2, Kind::Query, "select name from t where qty = $1", 1, 1),
            section(3, Kind::Modify, "update t set qty = qty + 1 where qty = $1", 1),
            section(4, Kind::Modify, "insert into t values ($1, $2, $3)", 3),
            section(5, Kind::Definition, "create table u(x integer)"),
            section(6, Kind::Modify, "delete from t where k > $1", 1),
            section(7, Kind::Query, "select k from t where name = $1", 1, 1),
            section(8, Kind::Modify, "update t set qty = qty + 1 where qty = $1 returning k, name", 1, 2),
            section(9, Kind::Modify, "update t set qty = qty * 10000 where k = $1 returning qty", 1, 1),
        };
        package.sections[6].inputs[0] = hostVariable(460, 6);
        package.sections[3].inputs[1] = hostVariable(460, 4);  // the name, as the program declares it
        store();
        ASSERT_EQ(connect(), 0);
    }

    // Section 7 run twice, so that its second run takes the prepared path.
    void section7Runs(char* name, int32_t& key) {
        for (int run = 0; run < 2; ++run) {
            key = 0;
            ASSERT_EQ(exec(24, 7, {charVar(name, 6)}, {intVar(key)}), 0) << message();
        }
    }
};

TEST_F(StatementTest, SelectIntoOneRowNoneOrTooMany) {
    char name[21] = "";
    int32_t qty = 0, key = 2;
    EXPECT_EQ(exec(24, 1, {intVar(key)}, {charVar(name, 21), intVar(qty)}), 0) << message();
    EXPECT_STREQ(name, "two");
    EXPECT_EQ(qty, 20);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "00000");

    key = 99;
    EXPECT_EQ(exec(24, 1, {intVar(key)}, {charVar(name, 21), intVar(qty)}), sqlcodes::notFound);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "02000");
    EXPECT_STREQ(name, "two");

    qty = 20;
    EXPECT_EQ(exec(24, 2, {intVar(qty)}, {charVar(name, 21)}), sqlcodes::moreThanOneRow);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "21000");
    // The statement is ready again after a failure.
    qty = 10;
    EXPECT_EQ(exec(24, 2, {intVar(qty)}, {charVar(name, 21)}), 0) << message();
    EXPECT_STREQ(name, "one");
}

// A statement run again takes the prepared path; whatever it found that
// changes in between is found again: the variables, the descriptor table,
// the connection, and the schema under a SELECT INTO that could leave out
// its second step.
// RETURNING ... INTO: the one row into the variables and the rows changed;
// a change of two rows, or one whose value its variable cannot take, is
// undone whole, and the transaction's earlier work stays.
TEST_F(StatementTest, ChangeReturningIntoOneRowNoneOrTooManyUndone) {
    int32_t key = 4, qty = 5;
    char name[21] = "four";
    int16_t nameInd = 7;
    ASSERT_EQ(exec(24, 4, {intVar(key), charVar(name, 5), intVar(qty)}), 0) << message();
    auto qtyOf = [&](int32_t k) {
        char ignored[21];
        int32_t found = -1;
        EXPECT_EQ(exec(24, 1, {intVar(k)}, {charVar(ignored, 21), intVar(found)}), 0) << message();
        return found;
    };
    // Twice each: the second run takes the prepared path, which must not
    // run a change that returns a row as one that does not.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        key = 0;
        std::strcpy(name, "");
        qty = 5 + round;
        EXPECT_EQ(exec(24, 8, {intVar(qty)}, {intVar(key), charVar(name, 21, &nameInd)}), 0) << message();
        EXPECT_EQ(key, 4);
        EXPECT_STREQ(name, "four");
        EXPECT_EQ(nameInd, 0);
        EXPECT_EQ(ca.sqlerrd[2], 1);

        qty = 20;
        EXPECT_EQ(exec(24, 8, {intVar(qty)}, {intVar(key), charVar(name, 21)}), sqlcodes::moreThanOneRow);
        EXPECT_EQ(std::string(ca.sqlstate, 5), "21000");
        EXPECT_NE(message().find("undone"), std::string::npos) << message();
        EXPECT_EQ(qtyOf(2), 20);
        EXPECT_EQ(qtyOf(3), 20);

        qty = 99;
        EXPECT_EQ(exec(24, 8, {intVar(qty)}, {intVar(key), charVar(name, 21)}), sqlcodes::notFound);
        EXPECT_EQ(ca.sqlerrd[2], 0);
    }
    EXPECT_EQ(qtyOf(4), 7);

    int16_t small = 0;
    key = 1;
    EXPECT_EQ(exec(24, 9, {intVar(key)}, {shortVar(small)}), sqlcodes::valueOutOfRange) << message();
    EXPECT_EQ(qtyOf(1), 10);
    EXPECT_EQ(commit(), 0) << message();
    EXPECT_EQ(scalar("select qty from t where k = 4"), 7);
}

TEST_F(StatementTest, ARepeatedStatementFollowsWhatChangedSinceItsLastRun) {
    run("create unique index t_name on t(name)");
    char name[21] = "", other[21] = "";
    int32_t qty = 0, key = 2;
    char wanted[] = "three";
    ASSERT_EQ(exec(24, 1, {intVar(key)}, {charVar(name, 21), intVar(qty)}), 0) << message();
    key = 1;
    ASSERT_EQ(exec(24, 1, {intVar(key)}, {charVar(name, 21), intVar(qty)}), 0) << message();
    EXPECT_STREQ(name, "one");
    // Another variable for the name: it gets the value, the first does not.
    key = 3;
    ASSERT_EQ(exec(24, 1, {intVar(key)}, {charVar(other, 21), intVar(qty)}), 0) << message();
    EXPECT_STREQ(other, "three");
    EXPECT_STREQ(name, "one");
    // A descriptor with a high id moves the program's table of them.
    int32_t ignored = 0;
    sqlastrt(programId, nullptr, &ca);
    sqlaaloc(3000, 1, 1, nullptr);
    sqlasetv(3000, 0, 496, 4, &ignored, nullptr, nullptr);
    sqlastop(nullptr);
    key = 2;
    ASSERT_EQ(exec(24, 1, {intVar(key)}, {charVar(other, 21), intVar(qty)}), 0) << message();
    EXPECT_STREQ(other, "two");
    // A new connection.
    ASSERT_EQ(commit(), 0);
    ASSERT_EQ(disconnect(), 0);
    ASSERT_EQ(connect(), 0) << message();
    key = 1;
    ASSERT_EQ(exec(24, 1, {intVar(key)}, {charVar(other, 21), intVar(qty)}), 0) << message();
    EXPECT_STREQ(other, "one");
    ASSERT_EQ(commit(), 0);

    // By the unique name one row at most; once the index is gone and the
    // name is there twice, the second row is seen.
    section7Runs(wanted, key);
    ASSERT_EQ(key, 3);
    ASSERT_EQ(commit(), 0);
    run("drop index t_name");
    run("insert into t values (4, 'three', 40)");
    EXPECT_EQ(exec(24, 7, {charVar(wanted, 6)}, {intVar(key)}), sqlcodes::moreThanOneRow) << message();
}

TEST_F(StatementTest, ChangesReportTheirRowCountAndNotFound) {
    int32_t qty = 20;
    EXPECT_EQ(exec(24, 3, {intVar(qty)}), 0);
    EXPECT_EQ(ca.sqlerrd[2], 2);
    qty = 77;
    EXPECT_EQ(exec(24, 3, {intVar(qty)}), sqlcodes::notFound);
    EXPECT_EQ(ca.sqlerrd[2], 0);
    int32_t key = 0;
    EXPECT_EQ(exec(24, 6, {intVar(key)}), 0);
    EXPECT_EQ(ca.sqlerrd[2], 3);
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 0);
}

TEST_F(StatementTest, ConstraintViolationKeepsTheProgramGoing) {
    int32_t key = 1, qty = 5;
    char name[] = "dup";
    EXPECT_EQ(exec(24, 4, {intVar(key), charVar(name, 4), intVar(qty)}), sqlcodes::constraintViolation);
    EXPECT_EQ(std::string(ca.sqlstate, 2), "23");
    EXPECT_NE(message().find("section 4"), std::string::npos) << message();
    key = 4;
    EXPECT_EQ(exec(24, 4, {intVar(key), charVar(name, 4), intVar(qty)}), 0) << message();
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select qty from t where k = 4"), 5);
}

TEST_F(StatementTest, DefinitionRunsOnceAndThenReportsTheDatabaseError) {
    EXPECT_EQ(exec(24, 5), 0) << message();
    EXPECT_EQ(exec(24, 5), sqlcodes::otherDatabaseError);
    EXPECT_NE(message().find("already exists"), std::string::npos) << message();
    EXPECT_EQ(commit(), 0);
    EXPECT_NE(scalar("select count(*) from u"), -999);
}

TEST_F(StatementTest, DescriptorsAreKeptAndIdsFoldTo16Bits) {
    char name[21] = "";
    int32_t qty = 0, key = 1;
    // The precompiler writes an id from 32768 on as a negative number in
    // sqlaaloc and unsigned everywhere else: both name the same descriptor.
    sqlastrt(programId, nullptr, &ca);
    sqlaaloc(-32768, 1, 1, nullptr);
    sqlasetv(32768, 0, 496, 4, &key, nullptr, nullptr);
    sqlaaloc(-32767, 2, 1, nullptr);
    sqlasetv(32769, 0, 460, 21, name, nullptr, nullptr);
    sqlasetv(32769, 1, 496, 4, &qty, nullptr, nullptr);
    sqlacall(24, 1, 32768, 32769, nullptr);
    sqlastop(nullptr);
    EXPECT_EQ(ca.sqlcode, 0) << message();
    EXPECT_STREQ(name, "one");

    // The same statement again: allocation and variables as before.
    key = 3;
    sqlastrt(programId, nullptr, &ca);
    sqlacall(24, 1, 32768, 32769, nullptr);
    sqlastop(nullptr);
    EXPECT_EQ(ca.sqlcode, 0) << message();
    EXPECT_STREQ(name, "three");
}

TEST_F(StatementTest, CallsTheGeneratedCodeCannotMakeAreRefused) {
    int32_t key = 1, qty = 0;
    char name[21];
    struct Case {
        const char* what;
        std::function<void()> calls;
    };
    const Case cases[] = {
        {"section not in package", [&] { sqlacall(24, 42, 0, 0, nullptr); }},
        {"negative section", [&] { sqlacall(24, -1, 0, 0, nullptr); }},
        {"unknown call type", [&] { sqlacall(99, 1, 0, 0, nullptr); }},
        {"descriptor never allocated", [&] { sqlacall(24, 1, 500, 501, nullptr); }},
        {"too few input values", [&] {
             sqlaaloc(600, 0, 1, nullptr);
             sqlaaloc(601, 2, 1, nullptr);
             sqlasetv(601, 0, 460, 21, name, nullptr, nullptr);
             sqlasetv(601, 1, 496, 4, &qty, nullptr, nullptr);
             sqlacall(24, 1, 600, 601, nullptr);
         }},
        {"variable index past the count", [&] {
             sqlaaloc(602, 1, 1, nullptr);
             sqlasetv(602, 1, 496, 4, &key, nullptr, nullptr);
             sqlacall(24, 1, 602, 0, nullptr);
         }},
        {"unknown SQL type", [&] {
             sqlaaloc(603, 1, 1, nullptr);
             sqlasetv(603, 0, 999, 4, &key, nullptr, nullptr);
             sqlacall(24, 1, 603, 0, nullptr);
         }},
        {"null address", [&] {
             sqlaaloc(604, 1, 1, nullptr);
             sqlasetv(604, 0, 496, 4, nullptr, nullptr, nullptr);
             sqlacall(24, 1, 604, 0, nullptr);
         }},
        {"variable allocated but never set", [&] {
             sqlaaloc(605, 1, 1, nullptr);
             sqlacall(24, 1, 605, 0, nullptr);
         }},
        {"cursor call on a query section", [&] { sqlacall(26, 1, 0, 0, nullptr); }},
        {"negative count", [&] {
             sqlaaloc(606, -3, 1, nullptr);
             sqlacall(24, 1, 606, 0, nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sqlastrt(programId, nullptr, &ca);
        c.calls();
        sqlastop(nullptr);
        EXPECT_EQ(ca.sqlcode, sqlcodes::invalidCall) << message();
    }
    // None of it harmed the session.
    EXPECT_EQ(exec(24, 1, {intVar(key)}, {charVar(name, 21), intVar(qty)}), 0) << message();
}

TEST_F(StatementTest, MessageCarriesTheWholeText) {
    int32_t qty = 20;
    char name[21];
    ASSERT_EQ(exec(24, 2, {intVar(qty)}, {charVar(name, 21)}), sqlcodes::moreThanOneRow);
    char buffer[512];
    ASSERT_GT(sqlaintp(buffer, sizeof buffer, 0, &ca), 0);
    EXPECT_NE(std::string(buffer).find("SQL-811"), std::string::npos) << buffer;
    EXPECT_NE(std::string(buffer).find("use a cursor"), std::string::npos) << buffer;
    ASSERT_GT(sqlaintp(buffer, sizeof buffer, 30, &ca), 0);
    for (const char* line = buffer; *line;) {
        const char* end = std::strchr(line, '\n');
        ASSERT_NE(end, nullptr);
        EXPECT_LE(end - line, 30);
        line = end + 1;
    }
    EXPECT_EQ(sqlaintp(buffer, 8, 0, &ca), 7);
}

}  // namespace
}  // namespace vantor::runtime::testing
