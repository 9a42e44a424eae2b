// PostgreSQL cursors: server cursors read in blocks when read-only, one row
// per FETCH otherwise, and closed by the ends of transactions as SQL has it.
#include <gtest/gtest.h>

#include <vector>

#include "pg_fixture.h"

namespace vantor::db {
namespace {

// Gives each test a table `t` holding 1 to 10 and a sequence `seen` that counts computed rows.
// Cursors are opened through `opened`, with options built by `blocked`.
class PgCursorTest : public testing::PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        // A skip or fatal failure in the base `SetUp` returns only from that function; without
        // this check `run` would go on with no connection.
        if (IsSkipped() || HasFatalFailure()) return;
        run("CREATE TABLE t (a INTEGER); INSERT INTO t SELECT generate_series(1, 10); CREATE SEQUENCE seen");
    }

    // ASSERT cannot be used in a function that returns a value, so a failure is recorded here and
    // null returned; callers check the pointer.
    std::unique_ptr<Cursor> opened(Statement& statement, const char* name, CursorOptions options) {
        auto cursor = db->openCursor(statement, name, options);
        EXPECT_TRUE(cursor.ok()) << cursor.error().message;
        return cursor.ok() ? std::move(*cursor) : nullptr;
    }

    static CursorOptions blocked(int rows, bool readOnly = true, bool withHold = false) {
        CursorOptions options;
        options.blockRows = rows;
        options.readOnly = readOnly;
        options.withHold = withHold;
        return options;
    }
};

TEST_F(PgCursorTest, EveryBlockSizeGivesEveryRowInOrder) {
    auto query = prepared("SELECT a FROM t WHERE a > $1 ORDER BY a");
    ASSERT_TRUE(query);
    query->bindInteger(1, 2);
    ASSERT_TRUE(db->begin().ok());
    // Eight rows match, 3 to 10. Sizes 4 and 8 end exactly on a block boundary, 3 leaves a last
    // block of two, and 9 and 100 exceed the whole result.
    for (int rows : {1, 3, 4, 8, 9, 100}) {
        SCOPED_TRACE(rows);
        auto cursor = opened(*query, "c", blocked(rows));
        ASSERT_TRUE(cursor);
        EXPECT_EQ(rest(*cursor), (std::vector<int64_t>{3, 4, 5, 6, 7, 8, 9, 10}));
        // Fetching again past the end still reports no row, not an error.
        EXPECT_FALSE(*cursor->fetch());
        ASSERT_TRUE(cursor->close().ok());
    }
}

TEST_F(PgCursorTest, ReadOnlyCursorsFetchInBlocksAndTheOthersRowByRow) {
    // The server computes a row when a FETCH asks for it; the sequence,
    // which another session sees at once, counts the rows computed.
    auto query = prepared("SELECT a, nextval('seen') FROM t ORDER BY a");
    ASSERT_TRUE(query);
    auto observer = another();
    ASSERT_TRUE(observer);
    auto computed = [&]() {
        auto statement = observer->prepare("SELECT CASE WHEN is_called THEN last_value ELSE 0 END FROM seen");
        // -1 matches no expected count, so a failed query cannot pass for a result.
        return statement.ok() && *(*statement)->step() ? (*statement)->integer(0) : -1;
    };
    struct Case {
        const char* name;
        CursorOptions options;
        int64_t afterFirstFetch;
    };
    const Case cases[] = {
        {"read-only, blocks of 4", blocked(4), 4},
        {"read-only, no blocking", blocked(1), 1},
        {"updatable, blocking asked for", blocked(4, false), 1},
    };
    ASSERT_TRUE(db->begin().ok());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With `false` the sequence counts as not yet called, so `computed` starts each case at 0.
        // A first fetch in blocks of 4 then draws 1 to 4 and leaves 4.
        run("SELECT setval('seen', 1, false)");
        auto cursor = opened(*query, "c", c.options);
        ASSERT_TRUE(cursor && *cursor->fetch());
        EXPECT_EQ(computed(), c.afterFirstFetch);
        ASSERT_TRUE(cursor->close().ok());
    }
}

// Two fetches put the program on row 2. Had the updatable cursor read the block of 10 it was
// offered, the server would stand on row 10 and the minimum would become -10 instead of -2. The
// cursor opened as `C1` must also answer to the unquoted `c1`.
TEST_F(PgCursorTest, PositionedUpdateChangesTheRowTheProgramIsOn) {
    auto query = prepared("SELECT a FROM t ORDER BY a FOR UPDATE");
    ASSERT_TRUE(query);
    ASSERT_TRUE(db->begin().ok());
    auto cursor = opened(*query, "C1", blocked(10, false));
    ASSERT_TRUE(cursor && *cursor->fetch() && *cursor->fetch());
    EXPECT_EQ(cursor->integer(0), 2);
    run("UPDATE t SET a = -a WHERE CURRENT OF c1");
    ASSERT_TRUE(cursor->close().ok());
    ASSERT_TRUE(db->commit().ok());
    EXPECT_EQ(scalar("SELECT min(a) FROM t"), -2);
}

TEST_F(PgCursorTest, CommitKeepsHeldCursorsAndRollbackClosesThemAll) {
    auto query = prepared("SELECT a FROM t ORDER BY a");
    auto other = prepared("SELECT a FROM t ORDER BY a DESC");
    ASSERT_TRUE(query && other);
    ASSERT_TRUE(db->begin().ok());
    auto held = opened(*query, "held", blocked(3, true, true));
    auto plain = opened(*other, "plain", blocked(3));
    ASSERT_TRUE(held && plain && *held->fetch() && *plain->fetch());
    ASSERT_TRUE(db->commit().ok());

    // The first block of three brought more rows than the one read, yet the commit must end the
    // cursor at once and not after those rows run out.
    auto closed = plain->fetch();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().sqlstate, "24000");
    EXPECT_NE(closed.error().message.find("COMMIT"), std::string::npos) << closed.error().message;
    // The held cursor carries on where it stood: row 1 was read before the commit, row 2 comes
    // after it.
    ASSERT_TRUE(*held->fetch());
    EXPECT_EQ(held->integer(0), 2);

    // The held cursor outlived its transaction; a rollback later still
    // closes it, on the server too, so its name is free again.
    ASSERT_TRUE(db->begin().ok());
    ASSERT_TRUE(db->rollback().ok());
    auto gone = held->fetch();
    ASSERT_FALSE(gone.ok());
    EXPECT_NE(gone.error().message.find("ROLLBACK"), std::string::npos) << gone.error().message;
    EXPECT_FALSE(held->close().ok());
    auto again = opened(*query, "held", blocked(3, true, true));
    ASSERT_TRUE(again);
    EXPECT_EQ(rest(*again).size(), 10u);
}

// PostgreSQL keeps an ordinary cursor only until its transaction ends, so one opened without
// `begin` must be made to last across its fetches, here blocks of 4, 4 and 2. Opening it must not
// leave the program in a transaction it never began.
TEST_F(PgCursorTest, OutsideATransactionABlockedCursorStillReadsAllItsRows) {
    auto query = prepared("SELECT a FROM t ORDER BY a");
    ASSERT_TRUE(query);
    auto cursor = opened(*query, "c1", blocked(4));
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(rest(*cursor).size(), 10u);
}

}  // namespace
}  // namespace vantor::db
