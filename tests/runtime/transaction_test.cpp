// Transactions: begun by the first statement, ended by COMMIT or ROLLBACK,
// rolled back by a disconnect without COMMIT.
#include "runtime_fixture.h"

#include "interface/code_table.h"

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

#ifndef VANTOR_TEST_ON_POSTGRES
// A transaction that reads and then writes must not meet SQLite's refusal
// to turn a read lock into the write lock while another connection
// writes: a program whose package may write holds the write lock from its
// first statement (another writer waits), one that only reads, or one run
// with VANTOR_SQLITE_BEGIN=deferred, does not.
using WriteLockTest = RuntimeTest;

TEST_F(WriteLockTest, AProgramThatMayWriteBeginsWithTheWriteLock) {
    using Kind = db::SectionKind;
    run("create table t(a integer)");
    struct Case {
        const char* name;
        std::vector<db::Section> more;  // beside the SELECT INTO of section 1
        const char* begin;              // VANTOR_SQLITE_BEGIN
        bool holdsWriteLock;
    };
    const Case cases[] = {
        {"insert", {section(2, Kind::Modify, "insert into t values (1)")}, nullptr, true},
        {"DDL", {section(2, Kind::Definition, "create table u(a integer)")}, nullptr, true},
        {"dynamic", {section(2, Kind::Dynamic, "")}, nullptr, true},
        {"immediate", {section(2, Kind::Immediate, "")}, "immediate", true},
        {"only reads", {cursorSection(2, "C", "select a from t")}, nullptr, false},
        {"deferred asked for", {section(2, Kind::Modify, "insert into t values (1)")}, "deferred", false},
    };
    auto other = db::open(target());
    ASSERT_TRUE(other.ok());
    (*other)->setLockWait(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        package.sections = {section(1, Kind::Query, "select count(*) from t", 0, 1)};
        for (const db::Section& s : c.more) package.sections.push_back(s);
        store();
        if (c.begin != nullptr) setenv("VANTOR_SQLITE_BEGIN", c.begin, 1);
        ASSERT_EQ(connect(), 0) << message();
        int32_t count = -1;
        ASSERT_EQ(exec(24, 1, {}, {intVar(count)}), 0) << message();
        db::Status begun = (*other)->beginWrite();
        EXPECT_EQ(begun.ok(), !c.holdsWriteLock);
        if (begun.ok()) EXPECT_TRUE((*other)->rollback().ok());
        else EXPECT_EQ(begun.error().sqlstate, "55P03");
        EXPECT_EQ(commit(), 0);
        disconnect();
        unsetenv("VANTOR_SQLITE_BEGIN");
    }
    setenv("VANTOR_SQLITE_BEGIN", "later", 1);
    EXPECT_EQ(connect(), sqlcodes::otherDatabaseError);
    EXPECT_NE(message().find("VANTOR_SQLITE_BEGIN"), std::string::npos) << message();
    unsetenv("VANTOR_SQLITE_BEGIN");
}
#endif

}  // namespace
}  // namespace vantor::runtime::testing
