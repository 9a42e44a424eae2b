// Transactions: commit makes changes visible, rollback undoes data and DDL.
#include <gtest/gtest.h>

#include "backend_fixture.h"

namespace vantor::db {
namespace {

using TransactionTest = testing::BackendTest;

TEST_F(TransactionTest, CommitPublishesAndRollbackDiscards) {
    run("CREATE TABLE t (a INTEGER)");
    auto other = another();
    ASSERT_TRUE(other);
    auto count = [&](Connection& connection) {
        auto statement = connection.prepare("SELECT count(*) FROM t");
        return statement.ok() && (*statement)->step().ok() ? (*statement)->integer(0) : -1;
    };

    EXPECT_FALSE(db->inTransaction());
    ASSERT_TRUE(db->begin().ok());
    EXPECT_TRUE(db->inTransaction());
    run("INSERT INTO t VALUES (1)");
    EXPECT_EQ(count(*db), 1);
    ASSERT_TRUE(db->commit().ok());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(count(*other), 1);

    ASSERT_TRUE(db->begin(Isolation::ReadCommitted).ok());
    run("INSERT INTO t VALUES (2)");
    ASSERT_TRUE(db->rollback().ok());
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(count(*db), 1);
    EXPECT_EQ(count(*other), 1);
}

TEST_F(TransactionTest, RollbackUndoesDefinitionsAsWell) {
    run("CREATE TABLE kept (a INTEGER)");
    ASSERT_TRUE(db->begin().ok());
    run("CREATE TABLE shadow (b TEXT); ALTER TABLE kept ADD COLUMN c INTEGER; DROP TABLE kept");
    EXPECT_TRUE(db->prepare("SELECT b FROM shadow").ok());
    ASSERT_TRUE(db->rollback().ok());
    EXPECT_EQ(db->prepare("SELECT b FROM shadow").error().kind, ErrorKind::UnknownTable);
    EXPECT_TRUE(db->prepare("SELECT a FROM kept").ok());
    EXPECT_EQ(db->prepare("SELECT c FROM kept").error().kind, ErrorKind::UnknownColumn);
}

TEST_F(TransactionTest, EndingNoTransactionIsHarmlessButNestingIsRefused) {
    EXPECT_TRUE(db->commit().ok());
    EXPECT_TRUE(db->rollback().ok());
    ASSERT_TRUE(db->begin().ok());
    Status nested = db->begin();
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().sqlstate, "25001");
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(db->commit().ok());
}

}  // namespace
}  // namespace vantor::db
