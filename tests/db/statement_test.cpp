// Prepared statements: description, $n markers, binding, stepping, changes.
#include <gtest/gtest.h>

#include <limits>

#include "temp_database.h"

namespace vantor::db {
namespace {

using StatementTest = testing::DatabaseTest;

TEST_F(StatementTest, DescribesColumnsByDeclaredType) {
    struct Case {
        const char* declared;
        TypeClass type;
    };
    const Case cases[] = {
        {"INTEGER", TypeClass::Integer},          {"BIGINT", TypeClass::Integer},
        {"smallint", TypeClass::Integer},         {"VARCHAR(20)", TypeClass::Text},
        {"CHAR(3)", TypeClass::Text},             {"CLOB", TypeClass::Text},
        {"BLOB", TypeClass::Blob},                {"REAL", TypeClass::Real},
        {"DOUBLE PRECISION", TypeClass::Real},    {"FLOAT", TypeClass::Real},
        {"DECIMAL(10,2)", TypeClass::Numeric},    {"NUMERIC", TypeClass::Numeric},
        {"DATE", TypeClass::Date},                {"time", TypeClass::Time},
        {"TIME WITH TIME ZONE", TypeClass::Time}, {"TIMESTAMP(6)", TypeClass::Timestamp},
        {"DATETIME", TypeClass::Timestamp},       {"BOOLEAN", TypeClass::Boolean},
        {"BOOL", TypeClass::Boolean},             {"DATEINT", TypeClass::Integer},
    };
    std::string create = "CREATE TABLE t (";
    for (size_t i = 0; i < std::size(cases); ++i)
        create += (i ? ", c" : "c") + std::to_string(i) + " " + cases[i].declared;
    run(create + ")");

    auto statement = prepared("SELECT *, c0 + 1 AS sum FROM t");
    ASSERT_TRUE(statement);
    ASSERT_EQ(statement->columnCount(), int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].declared);
        const ColumnInfo info = statement->column(int(i));
        EXPECT_EQ(info.name, "c" + std::to_string(i));
        EXPECT_EQ(info.declaredType, cases[i].declared);
        EXPECT_EQ(info.type, cases[i].type);
    }
    const ColumnInfo expression = statement->column(int(std::size(cases)));
    EXPECT_EQ(expression.name, "sum");
    EXPECT_EQ(expression.declaredType, "");
    EXPECT_EQ(expression.type, TypeClass::Unknown);
    EXPECT_EQ(statement->column(99).name, "");
    EXPECT_TRUE(statement->isReadOnly());
}

TEST_F(StatementTest, MarkersAreNumberedNotPositional) {
    run("CREATE TABLE t (a INTEGER, b TEXT)");
    // $2 comes first and $1 is used twice: numbers, not positions, count.
    auto insert = prepared("INSERT INTO t (b, a) VALUES ($2 || $2, $1 + $1)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->parameterCount(), 2);
    EXPECT_EQ(insert->parameter(1).type, TypeClass::Unknown);
    EXPECT_FALSE(insert->isReadOnly());
    insert->bindInteger(1, 21);
    insert->bindText(2, "ab");
    ASSERT_TRUE(insert->step().ok());

    auto query = prepared("SELECT a, b FROM t");
    ASSERT_TRUE(query);
    auto row = query->step();
    ASSERT_TRUE(row.ok() && *row);
    EXPECT_EQ(query->integer(0), 42);
    EXPECT_EQ(query->text(1), "abab");

    // Dynamic SQL may come with plain ? markers: they count by position.
    auto positional = prepared("SELECT ? - ?");
    ASSERT_TRUE(positional);
    EXPECT_EQ(positional->parameterCount(), 2);
    positional->bindInteger(1, 10);
    positional->bindInteger(2, 3);
    ASSERT_TRUE(*positional->step());
    EXPECT_EQ(positional->integer(0), 7);
}

TEST_F(StatementTest, ValuesRoundTripExactly) {
    run("CREATE TABLE t (i INTEGER, r REAL, s TEXT)");
    auto insert = prepared("INSERT INTO t VALUES ($1, $2, $3)");
    ASSERT_TRUE(insert);
    struct Case {
        const char* name;
        std::optional<int64_t> i;
        std::optional<double> r;
        std::optional<std::string> s;
    };
    const Case cases[] = {
        {"extremes", std::numeric_limits<int64_t>::min(), -1.5e300, "héllo"},
        {"max", std::numeric_limits<int64_t>::max(), 0.1, std::string("a\0b", 3)},
        {"empty text is not null", 0, 0.0, std::string()},
        {"nulls", {}, {}, {}},
    };
    for (const Case& c : cases) {
        c.i ? insert->bindInteger(1, *c.i) : insert->bindNull(1);
        c.r ? insert->bindReal(2, *c.r) : insert->bindNull(2);
        // An empty view with no data pointer must still bind as ''.
        c.s ? insert->bindText(3, c.s->empty() ? std::string_view() : std::string_view(*c.s)) : insert->bindNull(3);
        auto done = insert->step();
        ASSERT_TRUE(done.ok()) << done.error().message;
        EXPECT_FALSE(*done);
        EXPECT_EQ(insert->changes(), 1);
    }

    auto query = prepared("SELECT i, r, s FROM t ORDER BY rowid");
    ASSERT_TRUE(query);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = query->step();
        ASSERT_TRUE(row.ok() && *row);
        EXPECT_EQ(query->isNull(0), !c.i);
        EXPECT_EQ(query->isNull(1), !c.r);
        EXPECT_EQ(query->isNull(2), !c.s);
        if (c.i) {
            EXPECT_EQ(query->integer(0), *c.i);
        }
        if (c.r) {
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

    query->reset();
    ASSERT_TRUE(*query->step());
    EXPECT_EQ(query->integer(0), 2);

    // Binding after a finished run starts the next run with the new value.
    while (*query->step()) {
    }
    query->bindInteger(1, 3);
    ASSERT_TRUE(*query->step());
    EXPECT_EQ(query->integer(0), 3);
}

TEST_F(StatementTest, MisuseIsAnErrorNotASilentRun) {
    run("CREATE TABLE t (a INTEGER)");
    auto insert = prepared("INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert);
    insert->bindInteger(2, 5);
    auto result = insert->step();
    ASSERT_FALSE(result.ok());
    EXPECT_NE(result.error().message.find("$2"), std::string::npos) << result.error().message;
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 0);

    struct Case {
        const char* sql;
    };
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
    Status failed = db->execute("INSERT INTO t VALUES (3); INSERT INTO nowhere VALUES (4); INSERT INTO t VALUES (5)");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::UnknownTable);
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 6);  // stopped at the failure
}

}  // namespace
}  // namespace vantor::db
