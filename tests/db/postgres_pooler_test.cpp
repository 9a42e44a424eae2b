// PostgreSQL behind a transaction pooler, simulated on one server session:
// a statement of ours met again under its name, one that the server
// connection does not have (DEALLOCATE ALL stands for a pooler moving the
// session to another server connection), the unnamed mode, our URI
// settings, and a cursor's FETCH, which leaves nothing prepared.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pg_fixture.h"

namespace vantor::db {
namespace {

using PgPoolerTest = testing::PgTest;

Result<std::unique_ptr<Statement>> keyed(Connection& connection, std::string_view key, std::string_view sql) {
    return connection.prepareKeyed(key, sql, {TypeClass::Integer});
}

TEST_F(PgPoolerTest, AKeyedStatementMetAgainIsTheSameAndOthersKeepTheirOwn) {
    run("CREATE TABLE t (a BIGINT)");
    ASSERT_TRUE(db->begin().ok());
    auto first = keyed(*db, "0123456789abcdef_1", "INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(first.ok()) << first.error().message;
    (*first)->bindInteger(1, 1);
    ASSERT_TRUE((*first)->step().ok());
    // The same key and text on a server connection that has the statement
    // already (another process of the same program prepared it there).
    auto again = keyed(*db, "0123456789abcdef_1", "INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(again.ok()) << again.error().message;
    (*again)->bindInteger(1, 2);
    ASSERT_TRUE((*again)->step().ok());
    // Another program's section of the same text is a statement of its own.
    auto other = keyed(*db, "fedcba9876543210_1", "INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(other.ok()) << other.error().message;
    (*other)->bindInteger(1, 3);
    ASSERT_TRUE((*other)->step().ok());
    ASSERT_TRUE(db->commit().ok());
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 6);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'vantor_0123456789abcdef_1_%'"), 1);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'vantor_fedcba9876543210_1_%'"), 1);
}

TEST_F(PgPoolerTest, AStatementTheServerConnectionLacksIsPreparedAgainAndTheTransactionGoesOn) {
    run("CREATE TABLE t (a BIGINT)");
    auto insert = keyed(*db, "0123456789abcdef_2", "INSERT INTO t VALUES ($1)");
    auto count = keyed(*db, "0123456789abcdef_3", "SELECT count(*) + $1 FROM t");
    ASSERT_TRUE(insert.ok() && count.ok());
    for (bool inTransaction : {true, false}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "each statement on its own");
        run("TRUNCATE t");
        if (inTransaction) {
            ASSERT_TRUE(db->begin().ok());
        }
        (*insert)->bindInteger(1, 1);
        ASSERT_TRUE((*insert)->step().ok());
        for (int64_t value : {2, 3}) {
            run("DEALLOCATE ALL");
            (*insert)->bindInteger(1, value);
            auto stepped = (*insert)->step();
            ASSERT_TRUE(stepped.ok()) << stepped.error().message;
        }
        run("DEALLOCATE ALL");
        (*count)->bindInteger(1, 0);
        auto row = (*count)->step();
        ASSERT_TRUE(row.ok() && *row) << (row.ok() ? "no row" : row.error().message);
        EXPECT_EQ((*count)->integer(0), 3);
        (*count)->reset();
        if (inTransaction) {
            ASSERT_TRUE(db->commit().ok());
        }
        EXPECT_EQ(scalar("SELECT count(*) FROM t"), 3);
    }
}

TEST_F(PgPoolerTest, OurSavepointStatementMetOrMissedOnAServerConnectionStillUndoesOneStatement) {
    // The savepoint after each changing statement is prepared in the named
    // mode.  A server connection may have it already (another session
    // prepared it there) or lack it (a pooler moved the session, or
    // DEALLOCATE ALL); either way every statement runs once and a failed
    // one undoes only itself.
    run("CREATE TABLE t (a BIGINT PRIMARY KEY)");
    auto transaction = [&](Connection& connection, int64_t first, bool dropStatements) {
        auto insert = keyed(connection, "0123456789abcdef_5", "INSERT INTO t VALUES ($1)");
        ASSERT_TRUE(insert.ok()) << insert.error().message;
        ASSERT_TRUE(connection.begin().ok());
        const int64_t values[] = {first, first + 1, first, first + 2};  // the third repeats a key
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            if (dropStatements && i == 1) {
                ASSERT_TRUE(connection.execute("DEALLOCATE ALL").ok());
            }
            (*insert)->bindInteger(1, values[i]);
            auto inserted = (*insert)->step();
            EXPECT_EQ(inserted.ok(), i != 2);
        }
        ASSERT_TRUE(connection.commit().ok());
    };
    transaction(*db, 10, false);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements WHERE name LIKE 'vantor_savepoint_%'"), 1);
    // Another connection finds the name there already: the same statement
    // (a keyed statement of that key and text has the same name).
    auto other = another();
    ASSERT_TRUE(other);
    auto there = other->prepareKeyed("savepoint", "SAVEPOINT vantor_statement", {});
    ASSERT_TRUE(there.ok()) << there.error().message;
    transaction(*other, 20, false);
    // One that lacks it in the middle of a transaction.
    transaction(*db, 30, true);
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 9);
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 11 * 3 + 21 * 3 + 31 * 3);
}

TEST_F(PgPoolerTest, WithoutStatementRollbackAMissingStatementEndsItsTransaction) {
    // Nothing can run again in a transaction the failure aborted: the
    // caller hears of the missing statement and of the setting that
    // avoids it; outside a transaction the statement is prepared again.
    Target chosen = target;
    chosen.location += "&vantor_rollback=transaction";
    auto opened = open(chosen);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    Connection& connection = **opened;
    run("CREATE TABLE t (a BIGINT)");
    auto insert = keyed(connection, "0123456789abcdef_2", "INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert.ok());
    ASSERT_TRUE(connection.begin().ok());
    (*insert)->bindInteger(1, 1);
    ASSERT_TRUE((*insert)->step().ok());
    ASSERT_TRUE(connection.execute("DEALLOCATE ALL").ok());
    (*insert)->bindInteger(1, 2);
    auto lost = (*insert)->step();
    ASSERT_FALSE(lost.ok());
    EXPECT_EQ(lost.error().sqlstate, "26000");
    EXPECT_NE(lost.error().message.find("vantor_prepare=unnamed"), std::string::npos) << lost.error().message;
    EXPECT_FALSE(connection.commit().ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 0);

    ASSERT_TRUE(connection.execute("DEALLOCATE ALL").ok());
    (*insert)->bindInteger(1, 3);
    auto again = (*insert)->step();
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 3);
}

TEST_F(PgPoolerTest, ACursorsFetchNeedsNothingPreparedOnTheServerConnection) {
    // In blocks and row by row, in binary and in text (a numeric[] column
    // reads as text).
    run("CREATE TABLE t (a INTEGER, b NUMERIC[]); INSERT INTO t SELECT g, ARRAY[g] FROM generate_series(1, 5) g");
    for (const char* sql : {"SELECT a FROM t ORDER BY a", "SELECT a, b FROM t ORDER BY a"}) {
        for (int blockRows : {1, 2}) {
            SCOPED_TRACE(std::string(sql) + ", blocks of " + std::to_string(blockRows));
            auto query = prepared(sql);
            ASSERT_TRUE(query);
            ASSERT_TRUE(db->begin().ok());
            CursorOptions options;
            options.readOnly = true;
            options.blockRows = blockRows;
            auto cursor = db->openCursor(*query, "c", options);
            ASSERT_TRUE(cursor.ok()) << cursor.error().message;
            run("DEALLOCATE ALL");
            // The first FETCH after the program's savepoint goes in one
            // round trip with a savepoint of ours, the others alone.
            run("SAVEPOINT mine");
            EXPECT_EQ(rest(**cursor), (std::vector<int64_t>{1, 2, 3, 4, 5}));
            EXPECT_TRUE(db->commit().ok());
        }
    }
}

TEST_F(PgPoolerTest, ACursorsFetchIsDroppedOnce) {
    // A DEALLOCATE of a statement that is gone fails on the server and,
    // outside a transaction, counts as a transaction rolled back.
    run("CREATE TABLE t (a INTEGER); INSERT INTO t SELECT generate_series(1, 5)");
    auto observer = another();
    ASSERT_TRUE(observer);
    auto rolledBack = [&]() {
        EXPECT_TRUE(db->execute("SELECT pg_stat_force_next_flush()").ok());
        auto statement = observer->prepare(
            "SELECT xact_rollback FROM pg_stat_database WHERE datname = current_database()");
        return statement.ok() && *(*statement)->step() ? (*statement)->integer(0) : -1;
    };
    auto query = prepared("SELECT a FROM t ORDER BY a");
    ASSERT_TRUE(query);
    int64_t before = rolledBack();
    struct Case {
        const char* name;
        bool inTransaction;
    };
    for (const Case& c : {Case{"closed by CLOSE", false}, Case{"closed by COMMIT", true}}) {
        SCOPED_TRACE(c.name);
        if (c.inTransaction) {
            ASSERT_TRUE(db->begin().ok());
        }
        auto cursor = db->openCursor(*query, "c", CursorOptions{});
        ASSERT_TRUE(cursor.ok());
        EXPECT_EQ(rest(**cursor).size(), 5u);
        if (c.inTransaction) {
            ASSERT_TRUE(db->commit().ok());
        } else {
            ASSERT_TRUE((*cursor)->close().ok());
        }
        cursor->reset();
    }
    EXPECT_EQ(rolledBack(), before);
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements WHERE statement LIKE 'FETCH%'"), 0);
}

class PgUnnamedTest : public testing::PgTest {
protected:
    void SetUp() override {
        PgTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        target.location += "&vantor_prepare=unnamed";
        auto opened = open(target);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        db = std::move(*opened);
    }
};

TEST_F(PgUnnamedTest, NothingOutlivesItsRoundTripAndHeldCursorsAreRefused) {
    run("CREATE TABLE t (a BIGINT)");
    auto insert = keyed(*db, "0123456789abcdef_1", "INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert.ok()) << insert.error().message;
    auto query = prepared("SELECT a FROM t ORDER BY a");
    ASSERT_TRUE(query);
    ASSERT_TRUE(db->begin().ok());
    for (int64_t value = 1; value <= 3; ++value) {
        (*insert)->bindInteger(1, value);
        ASSERT_TRUE((*insert)->step().ok());
    }
    auto failing = db->execute("INSERT INTO t VALUES ('x')");
    EXPECT_FALSE(failing.ok());
    CursorOptions blocks;
    blocks.blockRows = 2;
    auto cursor = db->openCursor(*query, "c", blocks);
    ASSERT_TRUE(cursor.ok()) << cursor.error().message;
    EXPECT_EQ(rest(**cursor), (std::vector<int64_t>{1, 2, 3}));
    EXPECT_EQ(scalar("SELECT count(*) FROM pg_prepared_statements"), 0);
    ASSERT_TRUE((*cursor)->close().ok());

    CursorOptions held;
    held.withHold = true;
    auto refused = db->openCursor(*query, "h", held);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().sqlstate, "0A000");
    EXPECT_NE(refused.error().message.find("vantor_prepare=unnamed"), std::string::npos) << refused.error().message;
    ASSERT_TRUE(db->commit().ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 3);
    // Outside a transaction a cursor would be held as well.
    EXPECT_EQ(db->openCursor(*query, "c", CursorOptions{}).error().sqlstate, "0A000");
}

TEST_F(PgPoolerTest, SettingsOfOursThatAreNotKnownAreRefused) {
    struct Case {
        const char* parameter;
        const char* named;
    };
    const Case cases[] = {
        {"vantor_prepare=sometimes", "vantor_prepare=sometimes"},
        {"vantor_prepare=", "vantor_prepare="},
        {"vantor_preprae=unnamed", "vantor_preprae"},
        {"vantor_rollback=never", "vantor_rollback=never"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.parameter);
        Target bad = target;
        bad.location += std::string("&password=secret&") + c.parameter;
        auto opened = open(bad);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error().sqlstate, "08001");
        EXPECT_NE(opened.error().message.find(c.named), std::string::npos) << opened.error().message;
        EXPECT_EQ(opened.error().message.find("secret"), std::string::npos) << opened.error().message;
    }
    Target named = target;
    named.location += "&vantor_prepare=named";
    EXPECT_TRUE(open(named).ok());
}

}  // namespace
}  // namespace vantor::db
