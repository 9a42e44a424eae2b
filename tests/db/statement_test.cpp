// Prepared statements on every backend: $n and ? markers, binding, values,
// stepping and resetting, changes, misuse and scripts.
#include <gtest/gtest.h>

#include <limits>

#include "backend_fixture.h"

namespace vantor::db {
namespace {

using StatementTest = testing::BackendTest;

TEST_F(StatementTest, MarkersAreNumberedNotPositional) {
    run("CREATE TABLE t (a INTEGER, b TEXT)");
    // $2 comes first: numbers, not positions, count.
    auto insert = prepared("INSERT INTO t (b, a) VALUES ($2, $1)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->parameterCount(), 2);
    EXPECT_FALSE(insert->isReadOnly());
    // The column list names b before a, so $1 fills a and $2 fills b. A backend that counted
    // markers by position would put 42 into b, and the query below would not read it back as
    // column 0.
    insert->bindInteger(1, 42);
    insert->bindText(2, "ab");
    ASSERT_TRUE(insert->step().ok());

    // $1 used twice is one parameter.
    auto query = prepared("SELECT a, b FROM t WHERE a = $1 OR a = $1 + 1");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->parameterCount(), 1);
    // The stored row has a = 42, so with 41 bound the first comparison fails and the second, 41 +
    // 1, matches. The row is found only if the second $1 takes the same bound value as the first.
    query->bindInteger(1, 41);
    auto row = query->step();
    // The message is chosen by a condition because a run that ends without a row carries no error
    // to read.
    ASSERT_TRUE(row.ok() && *row) << (row.ok() ? "no row" : row.error().message);
    EXPECT_EQ(query->integer(0), 42);
    EXPECT_EQ(query->text(1), "ab");

    // Dynamic SQL may come with plain ? markers: they count by position.
    auto positional = prepared("SELECT b FROM t WHERE a = ? AND b = ?");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->parameterCount(), 2);
    positional->bindInteger(1, 42);
    positional->bindText(2, "ab");
    ASSERT_TRUE(*positional->step());
    EXPECT_EQ(positional->text(0), "ab");
}

TEST_F(StatementTest, ValuesRoundTripExactly) {
    run("CREATE TABLE t (k INTEGER, i BIGINT, r DOUBLE PRECISION, s TEXT)");
    auto insert = prepared("INSERT INTO t VALUES ($1, $2, $3, $4)");
    ASSERT_TRUE(insert);
    struct Case {
        const char* name;
        std::optional<int64_t> i;
        std::optional<double> r;
        std::optional<std::string> s;
    };
    const Case cases[] = {
        {"extremes", std::numeric_limits<int64_t>::min(), -1.5e300, "héllo"},
        {"max", std::numeric_limits<int64_t>::max(), 0.1, "tab\there"},
        {"empty text is not null", 0, 0.0, std::string()},
        {"nulls", {}, {}, {}},
    };
    // Keys run from 1 to 4 in the order of the cases, so ORDER BY k below returns the rows in that
    // order and the second loop can pair them with the cases again.
    int64_t key = 0;
    for (const Case& c : cases) {
        // One statement serves the four rows without a reset: binding after a finished run starts
        // the next one. Bindings outlive a run, so a missing value has to be bound as null, or the
        // row would repeat the value of the row before it.
        insert->bindInteger(1, ++key);
        c.i ? insert->bindInteger(2, *c.i) : insert->bindNull(2);
        c.r ? insert->bindReal(3, *c.r) : insert->bindNull(3);
        // An empty view with no data pointer must still bind as ''.
        c.s ? insert->bindText(4, c.s->empty() ? std::string_view() : std::string_view(*c.s)) : insert->bindNull(4);
        auto done = insert->step();
        ASSERT_TRUE(done.ok()) << done.error().message;
        // A step that succeeds with false has ended the run without a row, which is what a plain
        // INSERT does.
        EXPECT_FALSE(*done);
        EXPECT_EQ(insert->changes(), 1);
    }

    auto query = prepared("SELECT i, r, s FROM t ORDER BY k");
    ASSERT_TRUE(query);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = query->step();
        ASSERT_TRUE(row.ok() && *row);
        // Null is checked apart from the value, since the third case stores 0, 0.0 and '' and must
        // not come back as null, while the fourth must.
        EXPECT_EQ(query->isNull(0), !c.i);
        EXPECT_EQ(query->isNull(1), !c.r);
        EXPECT_EQ(query->isNull(2), !c.s);
        if (c.i) {
            EXPECT_EQ(query->integer(0), *c.i);
        }
        if (c.r) {
            // Compared for equality, without a tolerance: 0.1 and -1.5e300 must survive the way
            // through the database with no digit lost.
            EXPECT_EQ(query->real(1), *c.r);
        }
        if (c.s) {
            EXPECT_EQ(query->text(2), *c.s);
        }
    }
    EXPECT_FALSE(*query->step());
}

TEST_F(StatementTest, ChangesCountOnlyTheLastRunsOwnRows) {
    run("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    struct Case {
        const char* sql;
        int64_t changes;
    };
    // The cases share one table and build on each other. The UPDATE touches 1 and 2 and leaves 11,
    // 12 and 3; nothing equals 99; the last DELETE then removes the three rows still there.
    // Changing the order changes the expected counts.
    const Case cases[] = {
        {"UPDATE t SET a = a + 10 WHERE a < 3", 2},
        // Neither a query nor DDL may report the count the UPDATE left.
        {"SELECT * FROM t", 0},
        {"CREATE TABLE u (b INTEGER)", 0},
        {"DELETE FROM t WHERE a = 99", 0},
        {"DELETE FROM t", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = prepared(c.sql);
        ASSERT_TRUE(statement);
        // Steps to the end before the count is read, because the SELECT gives three rows and a
        // single step would leave its run unfinished.
        while (true) {
            auto row = statement->step();
            ASSERT_TRUE(row.ok()) << row.error().message;
            if (!*row) break;
        }
        EXPECT_EQ(statement->changes(), c.changes);
    }
}

TEST_F(StatementTest, ResetRerunsWithKeptBindingsAndTheEndStaysTheEnd) {
    run("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2), (3)");
    auto query = prepared("SELECT a FROM t WHERE a >= $1 ORDER BY a");
    ASSERT_TRUE(query);
    query->bindInteger(1, 2);
    ASSERT_TRUE(*query->step());
    ASSERT_TRUE(*query->step());
    EXPECT_FALSE(*query->step());
    // At the end a further step must not start over.
    EXPECT_FALSE(*query->step());

    // No value is bound again here. With the binding lost, a >= NULL would match no row, so
    // reading 2 first shows that the 2 bound above was kept.
    query->reset();
    ASSERT_TRUE(*query->step());
    EXPECT_EQ(query->integer(0), 2);

    // Binding after a finished run starts the next run with the new value.
    while (*query->step()) {
    }
    // There is no reset in between: the bind alone has to leave the ended state, and a >= 3 then
    // starts at 3 instead of 2.
    query->bindInteger(1, 3);
    ASSERT_TRUE(*query->step());
    EXPECT_EQ(query->integer(0), 3);
}

TEST_F(StatementTest, MisuseIsAnErrorNotASilentRun) {
    run("CREATE TABLE t (a INTEGER)");
    auto insert = prepared("INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert);
    // The statement has only $1. The wrong index is not reported by the bind call but kept until
    // the next step, which fails with a message naming $2.
    insert->bindInteger(2, 5);
    auto result = insert->step();
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("$2"), std::string::npos) << result.error().message;
    // The failed step must not have run the INSERT with $1 unbound, which would have left a row
    // holding null.
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 0);

    struct Case {
        const char* sql;
    };
    // The first three texts hold no statement and the last holds two; prepare wants exactly one. A
    // comment after the single statement is no second one, as the check after the loop shows.
    const Case refused[] = {{""}, {"  ;  "}, {"-- only a comment"}, {"SELECT 1; SELECT 2"}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.sql);
        auto statement = db->prepare(c.sql);
        ASSERT_FALSE(statement.ok());
        EXPECT_EQ(statement.error().kind, ErrorKind::Syntax);
    }
    EXPECT_TRUE(db->prepare("SELECT 1; -- trailing comment").ok());
}

TEST_F(StatementTest, ExecuteRunsEveryStatementOfAScript) {
    run("CREATE TABLE t (a INTEGER);\n-- a comment\nINSERT INTO t VALUES (1);\nINSERT INTO t VALUES (2);\n");
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 3);
    // The table holds 1 and 2. The insert of 3 stands before the failing statement and the insert
    // of 5 after it, so a sum of 6 means that 3 stayed and 5 did not run, and a sum of 3 means
    // that neither is there.
    Status failed = db->execute("INSERT INTO t VALUES (3); INSERT INTO nowhere VALUES (4); INSERT INTO t VALUES (5)");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::UnknownTable);
#ifdef VANTOR_TEST_ON_POSTGRES
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 3);  // the server runs a script all or nothing
#else
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 6);  // stopped at the failure
#endif
}

}  // namespace
}  // namespace vantor::db
