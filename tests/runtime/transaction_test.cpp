// Transactions: begun by the first statement, ended by COMMIT or ROLLBACK,
// rolled back by a disconnect without COMMIT.
#include "runtime_fixture.h"

#include "db/sqlcodes.h"

namespace vantor::runtime::testing {
namespace {

class TransactionTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(a integer)");
        package.sections = {section(1, db::SectionKind::Modify, "insert into t values ($1)", 1)};
        store();
        ASSERT_EQ(connect(), 0);
    }
    int insert(int32_t value) { return exec(24, 1, {intVar(value)}); }
};

TEST_F(TransactionTest, CommitKeepsRollbackDiscards) {
    ASSERT_EQ(insert(1), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 0);  // not visible before COMMIT
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 1);
    ASSERT_EQ(insert(2), 0);
    ASSERT_EQ(rollback(), 0);
    ASSERT_EQ(insert(3), 0);
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(text("select group_concat(a) from (select a from t order by a) as s"), "1,3");
}

TEST_F(TransactionTest, DisconnectWithoutCommitRollsBack) {
    ASSERT_EQ(insert(1), 0);
    ASSERT_EQ(commit(), 0);
    ASSERT_EQ(insert(2), 0);
    EXPECT_EQ(disconnect(), 0);
    EXPECT_EQ(text("select group_concat(a) from t"), "1");
}

TEST_F(TransactionTest, CommitAndRollbackWithNothingToEnd) {
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(rollback(), 0);
    EXPECT_EQ(commit(), 0);
}

}  // namespace
}  // namespace vantor::runtime::testing
