// What only the SQLite backend does with statements: column classes from
// declared types by SQLite's affinity rules, parameters without types, and
// text that holds NUL bytes.
#include <gtest/gtest.h>

#include <string>

#include "temp_database.h"

namespace vantor::db {
namespace {

using SqliteStatementTest = testing::DatabaseTest;

TEST_F(SqliteStatementTest, DescribesColumnsByDeclaredType) {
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

TEST_F(SqliteStatementTest, ParametersHaveNoTypeAndTextMayHoldNulBytes) {
    run("CREATE TABLE t (s TEXT)");
    auto insert = prepared("INSERT INTO t VALUES ($1)");
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->parameter(1).type, TypeClass::Unknown);
    const std::string withNul("a\0b", 3);
    insert->bindText(1, withNul);
    ASSERT_TRUE(insert->step().ok());
    auto query = prepared("SELECT s FROM t");
    ASSERT_TRUE(query && *query->step());
    EXPECT_EQ(query->text(0), withNul);
}

// A SELECT INTO may leave out the step after its row only where the
// statement's program cannot give a second one: a key or a unique index,
// an aggregate; never a scan, a non-unique index or a union, and not once
// SQLite had to prepare the statement again for a changed schema.
TEST_F(SqliteStatementTest, EndsAfterTheFirstRowOnlyWhereNoSecondCanFollow) {
    run("CREATE TABLE t (k INTEGER PRIMARY KEY, u TEXT UNIQUE, n INTEGER)");
    run("CREATE INDEX t_n ON t(n)");
    run("INSERT INTO t VALUES (1, 'a', 5), (2, 'b', 5)");
    struct Case {
        const char* sql;
        bool ends;
    };
    const Case cases[] = {
        {"SELECT u FROM t WHERE k = 1", true},
        {"SELECT k FROM t WHERE u = 'a'", true},
        {"SELECT count(*) FROM t", true},
        {"SELECT max(k) FROM t WHERE n = 5", true},
        {"SELECT k FROM t WHERE n = 5", false},
        {"SELECT k FROM t WHERE k > 0", false},
        {"SELECT 1 UNION ALL SELECT 2", false},
        {"SELECT k FROM t ORDER BY u", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = prepared(c.sql);
        ASSERT_TRUE(statement);
        auto row = statement->step();
        ASSERT_TRUE(row.ok() && *row);
        EXPECT_EQ(statement->endsAfterFirstRow(), c.ends);
        // What was found holds: with it, the next step only ends.
        if (c.ends) {
            EXPECT_FALSE(*statement->step());
        }
    }

    // The unique index gone, a second row may follow.
    auto byName = prepared("SELECT k FROM t WHERE u = 'a'");
    ASSERT_TRUE(byName);
    ASSERT_TRUE(*byName->step());
    EXPECT_TRUE(byName->endsAfterFirstRow());
    byName->reset();
    run("CREATE TABLE plain (k INTEGER, u TEXT)");
    run("INSERT INTO plain SELECT k, u FROM t");
    run("DROP TABLE t");
    run("ALTER TABLE plain RENAME TO t");
    run("INSERT INTO t VALUES (3, 'a')");
    ASSERT_TRUE(*byName->step());
    EXPECT_FALSE(byName->endsAfterFirstRow());
    EXPECT_TRUE(*byName->step());
}

}  // namespace
}  // namespace vantor::db
