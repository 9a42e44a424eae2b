// Positioned UPDATE and DELETE through a cursor FOR UPDATE: the right rows
// change and no other, on either backend, also when an update moves the
// row within the index the cursor reads by.
#include "runtime_fixture.h"

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

// Opens one cursor over the rows of t with k below 4 and changes the row it stands on through
// three other sections: one moves the key, one deletes, one sets v from a host variable. The
// cursor must be open and on a row for these to work, so the tests go through open, fetch, change
// and close, and also try the changes out of that order to check the code returned. The final
// contents are compared after COMMIT.
class PositionedTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(k integer not null, v text)");
        run("create unique index t_k on t(k)");
        run("insert into t values (1, 'a'), (2, 'b'), (3, 'c'), (4, 'd'), (5, 'e')");
        run("create table other(k integer)");
        run("insert into other values (1), (2)");
        // The helper's section is turned into an update cursor and marked as not read-only,
        // because the positioned statements change rows through it.
        db::Section cursor = cursorSection(1, "C", "SELECT k, v FROM t WHERE k < $1 ORDER BY k", false, 1);
        cursor.kind = db::SectionKind::UpdateCursor;
        cursor.readOnly = false;
        db::Section text = section(4, db::SectionKind::Positioned, "UPDATE t SET v = $1 WHERE CURRENT OF C", 1);
        text.inputs[0] = hostVariable(460, 10);
        package.sections = {cursor, positioned(2, "UPDATE t SET k = k + 100 WHERE CURRENT OF C"),
                            positioned(3, "DELETE FROM t WHERE CURRENT OF C"), text};
        // The shared name ties the positioned sections to the cursor they act on.
        for (db::Section& s : package.sections) s.cursorName = "C";
        store();
        ASSERT_EQ(connect(), 0);
    }

    static db::Section positioned(uint16_t number, std::string sql) {
        return section(number, db::SectionKind::Positioned, std::move(sql));
    }

    // Overwrites the members k and v, so a test must use them before fetching again.
    int fetch() { return exec(25, 1, {}, {intVar(k), charVar(v, 10)}); }

    // The inner ORDER BY fixes the order of the joined text: rows (4, 'd') and (5, 'e') give
    // "4d,5e".
    std::string table() { return text("select group_concat(k || v) from (select k, v from t order by k) ordered"); }

    int32_t below = 4, k = 0;
    char v[10] = "";
};

// Adding 100 turns key 1 into 101, further along the index the cursor reads by. Each original key
// must still be seen once, and one row changed per update.
TEST_F(PositionedTest, UpdateMovingTheRowInTheIndexMeetsEachRowOnce) {
    ASSERT_EQ(exec(26, 1, {intVar(below)}), 0) << message();
    std::string seen;
    while (fetch() == 0) {
        seen += std::to_string(k) + ",";
        ASSERT_EQ(exec(30, 2), 0) << message();
        EXPECT_EQ(ca.sqlerrd[2], 1);
    }
    // Read before any other call, since ca still holds the code of the fetch that ended the loop.
    EXPECT_EQ(ca.sqlcode, sqlcodes::notFound);
    EXPECT_EQ(seen, "1,2,3,");
    EXPECT_EQ(exec(30, 2), sqlcodes::cursorNotPositioned);  // past the end
    EXPECT_EQ(exec(20, 1), 0);
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(table(), "4d,5e,101a,102b,103c");
    EXPECT_EQ(scalar("select count(*) from other"), 2);
}

TEST_F(PositionedTest, DeleteAndUpdateTheRowsTheCursorIsOn) {
    char word[10] = "new";
    EXPECT_EQ(exec(30, 3), sqlcodes::cursorState);  // not open
    ASSERT_EQ(exec(26, 1, {intVar(below)}), 0) << message();
    EXPECT_EQ(exec(30, 3), sqlcodes::cursorNotPositioned);  // before the first FETCH
    ASSERT_EQ(fetch(), 0);
    ASSERT_EQ(fetch(), 0);
    EXPECT_EQ(k, 2);
    ASSERT_EQ(exec(30, 3), 0) << message();
    EXPECT_EQ(exec(30, 4, {charVar(word, 10)}), sqlcodes::cursorNotPositioned);  // its row is gone
    // Deleting row 2 leaves the cursor open without a current row; the next FETCH goes on to row
    // 3.
    ASSERT_EQ(fetch(), 0);
    EXPECT_EQ(k, 3);
    ASSERT_EQ(exec(30, 4, {charVar(word, 10)}), 0) << message();
    EXPECT_EQ(exec(20, 1), 0);
    EXPECT_EQ(exec(30, 4, {charVar(word, 10)}), sqlcodes::cursorState);  // closed
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(table(), "1a,3new,4d,5e");
}

TEST_F(PositionedTest, CommitEndsTheCursor) {
    ASSERT_EQ(exec(26, 1, {intVar(below)}), 0) << message();
    ASSERT_EQ(fetch(), 0);
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(exec(30, 3), sqlcodes::cursorState);
    EXPECT_EQ(fetch(), sqlcodes::cursorState);
    // Still five rows, so the refused DELETE removed nothing.
    EXPECT_EQ(scalar("select count(*) from t"), 5);
}

}  // namespace
}  // namespace vantor::runtime::testing
