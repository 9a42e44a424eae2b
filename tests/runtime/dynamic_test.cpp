// Dynamic statements: PREPARE and EXECUTE with ? markers, EXECUTE IMMEDIATE.
#include "runtime_fixture.h"

#include "db/sqlcodes.h"
#include "runtime/dynamic_text.h"

namespace vantor::runtime::testing {
namespace {

class DynamicTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(a integer, b text)");
        db::Section s = section(1, db::SectionKind::Dynamic, "");
        s.cursorName = "S1";
        package.sections = {s, section(2, db::SectionKind::Immediate, "")};
        store();
        ASSERT_EQ(connect(), 0);
    }
};

TEST_F(DynamicTest, PrepareOnceExecuteManyTimes) {
    ASSERT_EQ(execText(27, 1, "insert into t values (?, '?x')"), 0) << message();
    for (int32_t a = 1; a <= 3; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(exec(28, 1, {intVar(a)}), 0) << message();
        EXPECT_EQ(ca.sqlerrd[2], 1);
    }
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(text("select group_concat(a || b) from t"), "1?x,2?x,3?x");
}

TEST_F(DynamicTest, SearchedChangeWithoutRowsIsNotFound) {
    ASSERT_EQ(execText(27, 1, "delete from t where a = ?"), 0);
    int32_t a = 5;
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::notFound);
}

TEST_F(DynamicTest, ExecuteBeforePrepareAndBadText) {
    int32_t a = 1;
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::statementNotPrepared);
    EXPECT_EQ(execText(27, 1, "insert into nosuch values (?)"), sqlcodes::unknownTable);
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::statementNotPrepared);
    EXPECT_EQ(execText(27, 1, "insert into t values (?"), sqlcodes::syntaxError);
    EXPECT_EQ(exec(27, 1), sqlcodes::invalidCall);  // no text set
}

TEST_F(DynamicTest, ExecuteImmediate) {
    EXPECT_EQ(execText(23, 2, "create table u(x integer)"), 0) << message();
    EXPECT_EQ(execText(23, 2, "insert into u values (1), (2)"), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 2);
    EXPECT_EQ(execText(23, 2, "insert into u values (1), (2)"), 0);
    EXPECT_EQ(execText(23, 2, "update u set x = 0 where x > 100"), sqlcodes::notFound);
    EXPECT_EQ(execText(23, 2, "insert into u values (?)"), sqlcodes::syntaxError);
    EXPECT_EQ(execText(23, 2, "drop table nosuch"), sqlcodes::unknownTable);
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from u"), 4);
}

TEST(DynamicText, MarkersAreNumberedOutsideQuotesAndComments) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"select ? + ?", "select $1 + $2"},
        {"select '?', \"a?\", ?", "select '?', \"a?\", $1"},
        {"select 'it''s ?', ?", "select 'it''s ?', $1"},
        {"select ? -- what?\n, ?", "select $1 -- what?\n, $2"},
        {"select '?", "select '?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(markersNumbered(c.text), c.expected);
    }
}

}  // namespace
}  // namespace vantor::runtime::testing
