// Scroll cursors: every orientation, 100 past either end and back, n from
// a literal's section or a host variable, and what is refused.
#include "runtime_fixture.h"

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

// Call types for the moves; exec passes them to sqlacall as its first argument.
constexpr unsigned next = 25, prior = 31, first = 32, last = 33, absolute = 34, relative = 35;

// Five rows, 10 to 50, stand behind two cursors: S in section 1, which scrolls, and F in section
// 2, which does not. Sections 3 to 5 hold fixed distances for S.
class ScrollTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // A skip or a failed assertion in the base SetUp returns only from that function, so
        // without this check the run calls below could use a null setup connection.
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(k integer)");
        run("insert into t values (10), (20), (30), (40), (50)");
        db::Section scroll = cursorSection(1, "S", "SELECT k FROM t ORDER BY k");
        // cursorSection always gives kind Cursor, which F keeps so that a backward move on it can
        // be refused.
        scroll.kind = db::SectionKind::ScrollCursor;
        db::Section forward = cursorSection(2, "F", "SELECT k FROM t ORDER BY k");
        package.sections = {scroll, forward, literal(3, "2"), literal(4, "-2"), literal(5, "0")};
        store();
        ASSERT_EQ(connect(), 0);
    }

    // The section's sql is the number itself, not a query. The cursor name ties it to S, so a
    // fetch through section 3 moves the same position as one through section 1.
    static db::Section literal(uint16_t number, std::string n) {
        db::Section s = section(number, db::SectionKind::ScrollFetch, std::move(n));
        s.cursorName = "S";
        return s;
    }

    // The row a move gives, or the sqlcode when it gives none.
    std::string move(unsigned callType, int sectionNumber = 1, std::vector<Var> in = {}) {
        // If a call returned 0 without writing the row, the result would read "-1" instead of
        // repeating the last key.
        k = -1;
        const int code = exec(callType, sectionNumber, in, {intVar(k)});
        return code == 0 ? std::to_string(k) : "code " + std::to_string(code);
    }

    int32_t k = 0;
};

TEST_F(ScrollTest, EveryOrientationAndBothEnds) {
    ASSERT_EQ(exec(26, 1), 0) << message();
    int32_t n = 0;
    int16_t small = 0;
    struct Step {
        unsigned callType;
        int sectionNumber;
        int32_t n;  // for the host-variable ABSOLUTE and RELATIVE
        const char* expected;
    };
    // The steps share one open cursor, so each expected value depends on where the step before
    // left it. With five rows, ABSOLUTE -5 is row 1 and -6 lies before it, from where NEXT gives
    // 10; RELATIVE 3 then reaches row 4, which is 40.
    const Step steps[] = {
        {prior, 1, 0, "code 100"},  // before the first row already
        {next, 1, 0, "10"},
        {next, 1, 0, "20"},
        {prior, 1, 0, "10"},
        {prior, 1, 0, "code 100"},  // before the first
        {next, 1, 0, "10"},         // and back
        {last, 1, 0, "50"},
        {next, 1, 0, "code 100"},  // after the last
        {next, 1, 0, "code 100"},
        {prior, 1, 0, "50"},  // and back
        {first, 1, 0, "10"},
        {absolute, 3, 0, "20"},    // ABSOLUTE 2
        {absolute, 4, 0, "40"},    // ABSOLUTE -2
        {relative, 3, 0, "code 100"},  // RELATIVE 2 from 40: past the end
        {prior, 1, 0, "50"},
        {absolute, 1, 9, "code 100"},
        {prior, 1, 0, "50"},
        {absolute, 1, -5, "10"},
        {absolute, 1, -6, "code 100"},
        {next, 1, 0, "10"},
        {relative, 1, 3, "40"},
        {relative, 1, -1, "30"},
        {relative, 1, 0, "30"},  // the same row again
        {relative, 1, -2147483647, "code 100"},
        {relative, 1, 2147483647, "code 100"},
        {prior, 1, 0, "50"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.callType) + " n " + std::to_string(step.n) + " section " +
                     std::to_string(step.sectionNumber));
        // Copied because intVar needs a non-const variable, and this one keeps the same address in
        // every step.
        n = step.n;
        std::vector<Var> in;
        // Sections 3 and 4 carry their own number, and the other orientations take none.
        if (step.sectionNumber == 1 && (step.callType == absolute || step.callType == relative)) in = {intVar(n)};
        EXPECT_EQ(move(step.callType, step.sectionNumber, in), step.expected) << message();
    }
    // The distance may also come from a two-byte host variable.
    small = 3;
    EXPECT_EQ(move(absolute, 1, {shortVar(small)}), "30");
    EXPECT_EQ(exec(20, 1), 0);
}

TEST_F(ScrollTest, RefusedMovesChangeNothing) {
    int32_t zero = 0;
    EXPECT_EQ(move(first), "code " + std::to_string(sqlcodes::cursorState));  // not open
    ASSERT_EQ(exec(26, 1), 0) << message();
    ASSERT_EQ(move(next), "10");
    ASSERT_EQ(move(next), "20");
    EXPECT_EQ(move(absolute, 5), "code " + std::to_string(sqlcodes::invalidCallArgument));
    EXPECT_EQ(move(absolute, 1, {intVar(zero)}), "code " + std::to_string(sqlcodes::invalidCallArgument));
    EXPECT_NE(message().find("ABSOLUTE 0"), std::string::npos) << message();
    // Still on 20 after both refusals, so NEXT gives 30.
    EXPECT_EQ(move(next), "30");  // the cursor stayed where it was
    // The value behind the null is 0, which RELATIVE accepts, so only the indicator can cause the
    // refusal.
    int16_t isNull = -1;
    EXPECT_EQ(move(relative, 1, {intVar(zero, &isNull)}), "code " + std::to_string(sqlcodes::invalidCallArgument));

    // A cursor not declared SCROLL moves forward only.
    ASSERT_EQ(exec(26, 2), 0) << message();
    EXPECT_EQ(move(prior, 2), "code " + std::to_string(sqlcodes::scrollNotDeclared));
    EXPECT_NE(message().find("not declared SCROLL"), std::string::npos) << message();
    // The refused PRIOR left F before its first row.
    EXPECT_EQ(move(next, 2), "10");
}

// Opening over no rows still succeeds; it is each move that reports 100.
TEST_F(ScrollTest, EmptyResultHasNoFirstOrLastRow) {
    run("delete from t");
    ASSERT_EQ(exec(26, 1), 0) << message();
    EXPECT_EQ(move(first), "code 100");
    EXPECT_EQ(move(last), "code 100");
    EXPECT_EQ(move(next), "code 100");
    EXPECT_EQ(move(prior), "code 100");
    EXPECT_EQ(move(absolute, 3), "code 100");
}

}  // namespace
}  // namespace vantor::runtime::testing
