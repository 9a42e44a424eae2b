// Cursors: open, fetch, close, their states, and WITH HOLD across COMMIT.
#include "runtime_fixture.h"

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

// The tests drive cursors through numbered calls on a stored package: 26 opens, 25 fetches and 20
// closes, each naming the section that declares the cursor. Section 1 is an ordinary cursor with a
// starting key as input, section 2 is held across commit, and section 3 deletes a row. SetUp fills
// the table, stores the package and then connects, so a test starts with both cursors closed. A
// cursor must be open before a fetch or close, and calls out of that order give cursorState.
class CursorTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(k integer primary key, v integer)");
        // Fills t with keys 1 to 1000 and v = 2k, so a fetched row can be checked from its key
        // alone.
        run("with recursive n(i) as (select 1 union all select i + 1 from n where i < 1000) "
            "insert into t select i, i * 2 from n");
        package.sections = {
            cursorSection(1, "C1", "select k, v from t where k >= $1 order by k", false, 1),
            cursorSection(2, "H1", "select k from t order by k", true),
            section(3, db::SectionKind::Modify, "delete from t where k = $1", 1),
        };
        store();
        ASSERT_EQ(connect(), 0);
    }

    int fetch(int section, int32_t& k, int32_t& v) { return exec(25, section, {}, {intVar(k), intVar(v)}); }
    int fetchKey(int section, int32_t& k) { return exec(25, section, {}, {intVar(k)}); }
};

TEST_F(CursorTest, FetchesEveryRowThenNotFound) {
    int32_t from = 1, k = 0, v = 0;
    ASSERT_EQ(exec(26, 1, {intVar(from)}), 0) << message();
    int rows = 0;
    int64_t sum = 0;
    while (fetch(1, k, v) == 0) {
        ++rows;
        sum += v;
        ASSERT_EQ(v, 2 * k);
    }
    EXPECT_EQ(ca.sqlcode, sqlcodes::notFound);
    EXPECT_EQ(rows, 1000);
    // The sum of 2k for k from 1 to 1000 is 2 * 500500 = 1001000, so a row skipped and another
    // read twice would show.
    EXPECT_EQ(sum, 1000 * 1001);
    EXPECT_EQ(fetch(1, k, v), sqlcodes::notFound);  // stays at the end
    EXPECT_EQ(exec(20, 1), 0);
}

TEST_F(CursorTest, ReopenTakesNewInputValues) {
    int32_t from = 999, k = 0, v = 0;
    ASSERT_EQ(exec(26, 1, {intVar(from)}), 0);
    ASSERT_EQ(fetch(1, k, v), 0);
    EXPECT_EQ(k, 999);
    ASSERT_EQ(exec(20, 1), 0);
    // The input is taken at open: the changed variable matters only because the cursor was closed
    // and is opened again.
    from = 1000;
    ASSERT_EQ(exec(26, 1, {intVar(from)}), 0);
    ASSERT_EQ(fetch(1, k, v), 0);
    EXPECT_EQ(k, 1000);
    EXPECT_EQ(fetch(1, k, v), sqlcodes::notFound);
}

TEST_F(CursorTest, StateErrors) {
    int32_t from = 1, k = 0, v = 0;
    EXPECT_EQ(fetch(1, k, v), sqlcodes::cursorState);
    // The message has to name the cursor, so a program with several can tell which one was in the
    // wrong state.
    EXPECT_NE(message().find("C1"), std::string::npos) << message();
    EXPECT_EQ(exec(20, 1), sqlcodes::cursorState);
    ASSERT_EQ(exec(26, 1, {intVar(from)}), 0);
    EXPECT_EQ(exec(26, 1, {intVar(from)}), sqlcodes::cursorState);
    EXPECT_EQ(fetch(1, k, v), 0);  // the first open is untouched
    EXPECT_EQ(k, 1);
    ASSERT_EQ(exec(20, 1), 0);
    EXPECT_EQ(exec(20, 1), sqlcodes::cursorState);
}

TEST_F(CursorTest, CommitClosesOrdinaryCursorsAndKeepsHeldOnes) {
    int32_t from = 1, k = 0, v = 0;
    ASSERT_EQ(exec(26, 1, {intVar(from)}), 0);
    ASSERT_EQ(exec(26, 2), 0);
    ASSERT_EQ(fetch(1, k, v), 0);
    ASSERT_EQ(fetchKey(2, k), 0);
    ASSERT_EQ(k, 1);
    int32_t gone = 500;
    // The delete gives the commit real work while both cursors are open, at a key the held cursor
    // has not reached.
    ASSERT_EQ(exec(24, 3, {intVar(gone)}), 0);
    ASSERT_EQ(commit(), 0) << message();
    EXPECT_EQ(fetch(1, k, v), sqlcodes::cursorState);
    ASSERT_EQ(fetchKey(2, k), 0) << message();
    EXPECT_EQ(k, 2);
    // The held cursor can be read to its end and reopened later.
    int rows = 2;
    while (fetchKey(2, k) == 0) ++rows;
    EXPECT_EQ(ca.sqlcode, sqlcodes::notFound);
    // Keys 1 and 2 are already counted. The total is 1000 or 999, depending on whether the held
    // cursor still shows row 500, and either is accepted.
    EXPECT_GE(rows, 999);
    EXPECT_EQ(exec(20, 2), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 999);
}

TEST_F(CursorTest, RollbackClosesHeldCursorsToo) {
    int32_t k = 0;
    ASSERT_EQ(exec(26, 2), 0);
    // Unlike a commit, a rollback ends the held cursor as well; it can be opened anew right after.
    ASSERT_EQ(rollback(), 0);
    EXPECT_EQ(fetchKey(2, k), sqlcodes::cursorState);
    EXPECT_EQ(exec(26, 2), 0);
}

TEST_F(CursorTest, DisconnectWithOpenCursorsThenConnectAgain) {
    int32_t from = 1, k = 0;
    ASSERT_EQ(exec(26, 1, {intVar(from)}), 0);
    ASSERT_EQ(exec(26, 2), 0);
    EXPECT_EQ(disconnect(), 0);
    // Without a connection the fetch fails for that reason first; once connected again, the cursor
    // counts as never opened.
    EXPECT_EQ(fetchKey(2, k), sqlcodes::notConnected);
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(fetchKey(2, k), sqlcodes::cursorState);
}

// Generated code describes a statement's variables under the same
// descriptor id every time it runs, and the run-time keeps what it worked
// out for them; each change of a variable must still take effect, and a
// wrong description must still be refused.
TEST_F(CursorTest, AKeptDescriptorTakesEveryChangeOfItsVariables) {
    int32_t a = 0, b = 0;
    int16_t indicator = 7;
    char text[12] = "";
    struct Step {
        const char* what;
        Var var;
        int code;
        int32_t key;  // the row's key as the variable shows it, or -1 for text
        const char* expectedText;
    };
    // The expected keys follow the one open cursor: each good step takes the next row. The refused
    // type must not use one up, so the step after key 5 reads 6. The fixed variable gets 11 of the
    // 12 bytes, leaving the final NUL in place for the string comparison.
    const Step steps[] = {
        {"first description", intVar(a), 0, 1, nullptr},
        {"the same again", intVar(a), 0, 2, nullptr},
        {"another address", intVar(b), 0, 3, nullptr},
        {"another type", charVar(text, sizeof text), 0, -1, "4"},
        {"the same buffer as fixed characters", fixedVar(text, sizeof text - 1), 0, -1, "5          "},
        {"a type the run-time does not know", {999, 4, &a}, sqlcodes::invalidCall, 0, nullptr},
        {"good again after the refusal", intVar(a), 0, 6, nullptr},
        {"an indicator added", intVar(a, &indicator), 0, 7, nullptr},
    };
    ASSERT_EQ(exec(26, 2), 0);
    constexpr int id = 500;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Makes the calls one by one instead of through exec, so that the descriptor id stays the
        // same in each step.
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(id, 1, 2, nullptr);
        sqlasetv(id, 0, step.var.sqlType, step.var.length, step.var.address, step.var.indicator, nullptr);
        sqlacall(25, 2, 0, id, nullptr);
        sqlastop(nullptr);
        ASSERT_EQ(ca.sqlcode, step.code) << message();
        if (step.code != 0) continue;
        if (step.expectedText != nullptr) {
            EXPECT_STREQ(text, step.expectedText);
        } else {
            EXPECT_EQ(*static_cast<int32_t*>(step.var.address), step.key);
        }
        if (step.var.indicator != nullptr) {
            EXPECT_EQ(indicator, 0);
        }
    }
    // The last step wrote to a, and b still holds the 3 from its single step, so no fetch went to
    // an address kept from before.
    EXPECT_EQ(a, 7);
    EXPECT_EQ(b, 3);
}

}  // namespace
}  // namespace vantor::runtime::testing
