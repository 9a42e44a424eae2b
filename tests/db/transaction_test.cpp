// Transactions: commit makes changes visible, rollback undoes data and DDL;
// the guard's unit of work, alone or inside the caller's transaction.
#include <gtest/gtest.h>

#include "backend_fixture.h"
#include "db/transaction_guard.h"

namespace vantor::db {
namespace {

using TransactionTest = testing::BackendTest;

TEST_F(TransactionTest, CommitPublishesAndRollbackDiscards) {
    run("CREATE TABLE t (a INTEGER)");
    auto other = another();
    ASSERT_TRUE(other);
    // Prepares a new statement for each count and drops it on return, so no open query of this
    // test lingers on either connection. A failure gives -1, which cannot be mistaken for a row
    // count.
    auto count = [&](Connection& connection) {
        auto statement = connection.prepare("SELECT count(*) FROM t");
        return statement.ok() && (*statement)->step().ok() ? (*statement)->integer(0) : -1;
    };

    EXPECT_FALSE(db->inTransaction());
    ASSERT_TRUE(db->begin().ok());
    EXPECT_TRUE(db->inTransaction());
    run("INSERT INTO t VALUES (1)");
    // The connection sees its own row before the commit; the other connection is asked once the
    // commit is done.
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
    // The table is first altered and then dropped, so the rollback has to undo both: kept must
    // exist again, and without the column c.
    run("CREATE TABLE shadow (b TEXT); ALTER TABLE kept ADD COLUMN c INTEGER; DROP TABLE kept");
    EXPECT_TRUE(db->prepare("SELECT b FROM shadow").ok());
    ASSERT_TRUE(db->rollback().ok());
    // Preparing is enough to look at the schema, as an unknown table or column is already an error
    // there and no rows are needed.
    EXPECT_EQ(db->prepare("SELECT b FROM shadow").error().kind, ErrorKind::UnknownTable);
    EXPECT_TRUE(db->prepare("SELECT a FROM kept").ok());
    EXPECT_EQ(db->prepare("SELECT c FROM kept").error().kind, ErrorKind::UnknownColumn);
}

TEST_F(TransactionTest, EndingNoTransactionIsHarmlessButNestingIsRefused) {
    EXPECT_TRUE(db->commit().ok());
    EXPECT_TRUE(db->rollback().ok());
    ASSERT_TRUE(db->begin().ok());
    // The refused begin must leave the first transaction open and usable, which the checks after
    // it confirm before the commit ends it.
    Status nested = db->begin();
    ASSERT_FALSE(nested.ok());
    EXPECT_EQ(nested.error().sqlstate, "25001");
    EXPECT_TRUE(db->inTransaction());
    EXPECT_TRUE(db->commit().ok());
}

TEST_F(TransactionTest, AGuardKeepsOnlyWhatItCommitsAndNeverEndsTheCallersWork) {
    run("CREATE TABLE t (a INTEGER)");
    using Lock = TransactionGuard::WriteLock;
    // The caller's row 0 and the guard's row 1 are counted together: released inside a caller's
    // transaction they make 2, dropped they leave the caller's 1. Without a caller the count is 1
    // or 0.
    struct Case {
        const char* name;
        bool callerTransaction;
        bool commit;
        int64_t rowsAfter;  // once the caller, if any, has committed
    };
    const Case cases[] = {
        {"own transaction, committed", false, true, 1},
        {"own transaction, dropped", false, false, 0},
        {"savepoint, released", true, true, 2},
        {"savepoint, dropped", true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share the table, so it is emptied while no transaction is open; inside the
        // caller's transaction the delete would be part of the work under test.
        run("DELETE FROM t");
        if (c.callerTransaction) {
            ASSERT_TRUE(db->begin().ok());
            run("INSERT INTO t VALUES (0)");
        }
        {
            // The inner block ends the guard's life before the checks. A guard that was not
            // committed undoes its insert in its destructor, so the checks have to stand after the
            // closing brace.
            TransactionGuard guard(*db, "test_guard");
            // Both lock modes are covered this way: the committing cases take the write lock at
            // once, the dropped ones later.
            ASSERT_TRUE(guard.begin(c.commit ? Lock::Now : Lock::Later).ok());
            run("INSERT INTO t VALUES (1)");
            if (c.commit) {
                ASSERT_TRUE(guard.commit().ok());
            }
        }
        // A guard that opened its own transaction has ended it by now, committed or not; one
        // inside the caller's transaction has ended just its savepoint.
        EXPECT_EQ(db->inTransaction(), c.callerTransaction);
        if (c.callerTransaction) {
            ASSERT_TRUE(db->commit().ok());
        }
        EXPECT_EQ(scalar("SELECT count(*) FROM t"), c.rowsAfter);
    }
}

}  // namespace
}  // namespace vantor::db
