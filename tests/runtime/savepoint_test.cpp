// Savepoints of the program's own around the run-time's statement-level
// undo: a failed statement undoes only itself, ROLLBACK TO undoes back to
// the savepoint however many statements ran since, and a RELEASE or
// ROLLBACK TO of a name that is not set fails without harming the
// transaction.
#include "runtime_fixture.h"

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

class SavepointTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(k integer primary key)");
        package.sections = {section(1, db::SectionKind::Modify, "INSERT INTO t VALUES ($1)", 1),
                            savepoint(2, "SAVEPOINT A"), savepoint(3, "ROLLBACK TO SAVEPOINT A"),
                            savepoint(4, "RELEASE SAVEPOINT A"), savepoint(5, "ROLLBACK TO SAVEPOINT NOSUCH")};
        store();
        ASSERT_EQ(connect(), 0);
    }

    static db::Section savepoint(uint16_t number, std::string sql) {
        return section(number, db::SectionKind::Savepoint, std::move(sql));
    }

    int insert(int32_t k) { return exec(24, 1, {intVar(k)}); }
    std::string keys() { return text("select group_concat(k) from (select k from t order by k) ordered"); }
};

TEST_F(SavepointTest, RollbackToReleaseAndFailedStatementsBetween) {
    ASSERT_EQ(insert(1), 0) << message();
    ASSERT_EQ(exec(24, 2), 0) << message();
    ASSERT_EQ(insert(2), 0);
    EXPECT_EQ(insert(1), sqlcodes::constraintViolation);  // undoes itself only
    // More statements than the run-time's own savepoints chain before it
    // folds them: the program's savepoint stays.
    for (int32_t k = 100; k < 140; ++k) ASSERT_EQ(insert(k), 0) << message();
    EXPECT_EQ(insert(2), sqlcodes::constraintViolation);
    ASSERT_EQ(exec(24, 3), 0) << message();  // back to A: 2 and 100..139 are gone
    ASSERT_EQ(insert(4), 0) << message();
    EXPECT_EQ(exec(24, 5), sqlcodes::otherDatabaseError);  // no such savepoint
    ASSERT_EQ(insert(5), 0) << message();     // the transaction goes on
    ASSERT_EQ(exec(24, 4), 0) << message();   // RELEASE A
    EXPECT_EQ(exec(24, 3), sqlcodes::otherDatabaseError);  // A is released
    ASSERT_EQ(insert(6), 0) << message();
    ASSERT_EQ(commit(), 0) << message();
    EXPECT_EQ(keys(), "1,4,5,6");
}

TEST_F(SavepointTest, RollbackEndsTheSavepointsWithTheTransaction) {
    ASSERT_EQ(exec(24, 2), 0) << message();
    ASSERT_EQ(insert(1), 0);
    ASSERT_EQ(rollback(), 0);
    EXPECT_EQ(exec(24, 3), sqlcodes::otherDatabaseError);  // a new transaction knows no A
    ASSERT_EQ(insert(2), 0) << message();
    ASSERT_EQ(commit(), 0) << message();
    EXPECT_EQ(keys(), "2");
}

}  // namespace
}  // namespace vantor::runtime::testing
