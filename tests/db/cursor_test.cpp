// Cursors: rows in order, WITH HOLD across COMMIT, every cursor closed by
// ROLLBACK, and misuse refused.
#include <gtest/gtest.h>

#include <vector>

#include "backend_fixture.h"

namespace vantor::db {
namespace {

class CursorTest : public testing::BackendTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        run("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3), (4)");
        query = prepared("SELECT a FROM t WHERE a > $1 ORDER BY a");
        ASSERT_TRUE(query);
        query->bindInteger(1, 0);
    }

    std::unique_ptr<Cursor> opened(bool withHold) {
        CursorOptions options;
        options.withHold = withHold;
        auto cursor = db->openCursor(*query, "C1", options);
        EXPECT_TRUE(cursor.ok()) << cursor.error().message;
        return cursor.ok() ? std::move(*cursor) : nullptr;
    }

    std::unique_ptr<Statement> query;
};

TEST_F(CursorTest, FetchesInOrderAndReopensFromTheStart) {
    auto cursor = opened(false);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(*cursor->fetch());
    EXPECT_EQ(cursor->integer(0), 1);
    EXPECT_EQ(cursor->columnCount(), 1);
    ASSERT_TRUE(cursor->close().ok());
    EXPECT_FALSE(cursor->fetch().ok());
    EXPECT_FALSE(cursor->close().ok());

    query->bindInteger(1, 2);
    cursor = opened(false);
    ASSERT_TRUE(cursor);
    EXPECT_EQ(rest(*cursor), (std::vector<int64_t>{3, 4}));
    EXPECT_FALSE(*cursor->fetch());
}

TEST_F(CursorTest, CommitKeepsHeldCursorsAndClosesTheOthers) {
    auto other = prepared("SELECT a FROM t ORDER BY a DESC");
    ASSERT_TRUE(other);
    ASSERT_TRUE(db->begin().ok());
    auto held = opened(true);
    auto plain = db->openCursor(*other, "C2", CursorOptions{});
    ASSERT_TRUE(held && plain.ok());
    ASSERT_TRUE(*held->fetch());
    ASSERT_TRUE(*(*plain)->fetch());
    run("INSERT INTO t VALUES (0)");

    ASSERT_TRUE(db->commit().ok());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(rest(*held), (std::vector<int64_t>{2, 3, 4}));
    auto closed = (*plain)->fetch();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().sqlstate, "24000");
    EXPECT_NE(closed.error().message.find("COMMIT"), std::string::npos) << closed.error().message;

    // The committed row is there for the next transaction.
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 5);
}

TEST_F(CursorTest, HeldCursorSurvivesSeveralCommitsWithWorkBetween) {
    auto held = opened(true);
    ASSERT_TRUE(held);
    auto insert = prepared("INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert);
    std::vector<int64_t> seen;
    while (true) {
        auto row = held->fetch();
        ASSERT_TRUE(row.ok()) << row.error().message;
        if (!*row) break;
        seen.push_back(held->integer(0));
        ASSERT_TRUE(db->begin().ok());
        insert->bindInteger(1, 100 + held->integer(0));
        ASSERT_TRUE(insert->step().ok());
        ASSERT_TRUE(db->commit().ok());
    }
    ASSERT_GE(seen.size(), 4u);
    EXPECT_EQ(std::vector<int64_t>(seen.begin(), seen.begin() + 4), (std::vector<int64_t>{1, 2, 3, 4}));
    EXPECT_EQ(scalar("SELECT count(*) FROM t WHERE a > 100 AND a < 105"), 4);
}

TEST_F(CursorTest, RollbackClosesEveryCursor) {
    ASSERT_TRUE(db->begin().ok());
    auto held = opened(true);
    ASSERT_TRUE(held);
    ASSERT_TRUE(*held->fetch());
    ASSERT_TRUE(db->rollback().ok());
    auto closed = held->fetch();
    ASSERT_FALSE(closed.ok());
    EXPECT_NE(closed.error().message.find("ROLLBACK"), std::string::npos) << closed.error().message;
    // The statement is free again for a new cursor.
    auto again = opened(false);
    ASSERT_TRUE(again);
    EXPECT_EQ(rest(*again), (std::vector<int64_t>{1, 2, 3, 4}));
}

TEST_F(CursorTest, MisuseIsRefused) {
    auto first = opened(false);
    ASSERT_TRUE(first);
    auto second = db->openCursor(*query, "C2", CursorOptions{});
    ASSERT_FALSE(second.ok());
    EXPECT_EQ(second.error().sqlstate, "24000");

    auto elsewhere = another();
    ASSERT_TRUE(elsewhere);
    auto foreign = elsewhere->openCursor(*query, "C3", CursorOptions{});
    ASSERT_FALSE(foreign.ok());
}

TEST_F(CursorTest, CursorMayOutliveItsStatementAndConnection) {
    auto cursor = opened(true);
    ASSERT_TRUE(cursor);
    ASSERT_TRUE(*cursor->fetch());
    db.reset();
    // Closing afterwards must touch nothing that is gone.
    EXPECT_TRUE(cursor->close().ok());

    auto other = another();
    ASSERT_TRUE(other);
    auto statement = other->prepare("SELECT 1");
    ASSERT_TRUE(statement.ok());
    auto orphan = other->openCursor(**statement, "C4", CursorOptions{});
    ASSERT_TRUE(orphan.ok());
    statement->reset();
    EXPECT_FALSE((*orphan)->fetch().ok());
    EXPECT_EQ((*orphan)->columnCount(), 0);
    EXPECT_TRUE((*orphan)->isNull(0));
}

}  // namespace
}  // namespace vantor::db
