// Failures classified into kinds and SQLSTATEs, with the database's words kept.
#include <gtest/gtest.h>

#include "temp_database.h"

namespace vantor::db {
namespace {

class ErrorTest : public testing::DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        run("CREATE TABLE parent (id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
            "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent(id),"
            "  name TEXT NOT NULL, qty INTEGER CHECK (qty >= 0));"
            "INSERT INTO parent VALUES (1, 'A')");
    }
};

struct Case {
    const char* sql;
    ErrorKind kind;
    const char* sqlstate;
    const char* words;  // part of SQLite's own message
};

TEST_F(ErrorTest, PrepareFailuresHaveTheirKinds) {
    const Case cases[] = {
        {"SELEC * FROM parent", ErrorKind::Syntax, "42601", "syntax error"},
        {"SELECT * FROM parent WHERE", ErrorKind::Syntax, "42601", "incomplete input"},
        {"SELECT 'open", ErrorKind::Syntax, "42601", "unrecognized token"},
        {"SELECT * FROM nowhere", ErrorKind::UnknownTable, "42P01", "nowhere"},
        {"DROP TABLE nowhere", ErrorKind::UnknownTable, "42P01", "nowhere"},
        {"SELECT missing FROM parent", ErrorKind::UnknownColumn, "42703", "missing"},
        {"INSERT INTO parent (id, missing) VALUES (1, 2)", ErrorKind::UnknownColumn, "42703", "missing"},
        {"INSERT INTO parent VALUES (1, 2, 3)", ErrorKind::Syntax, "42601", "values were supplied"},
        {"CREATE TABLE parent (x INTEGER)", ErrorKind::Other, "42P07", "already exists"},
        {"SELECT nofunction(1)", ErrorKind::Other, "42883", "nofunction"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = db->prepare(c.sql);
        ASSERT_FALSE(statement.ok());
        EXPECT_EQ(statement.error().kind, c.kind);
        EXPECT_EQ(statement.error().sqlstate, c.sqlstate);
        EXPECT_NE(statement.error().message.find(c.words), std::string::npos) << statement.error().message;
    }
}

TEST_F(ErrorTest, ConstraintViolationsHaveTheirStates) {
    const Case cases[] = {
        {"INSERT INTO parent VALUES (1, 'B')", ErrorKind::Constraint, "23505", "UNIQUE"},
        {"INSERT INTO parent VALUES (2, 'A')", ErrorKind::Constraint, "23505", "parent.code"},
        {"INSERT INTO child (parent, name) VALUES (1, NULL)", ErrorKind::Constraint, "23502", "NOT NULL"},
        {"INSERT INTO child (parent, name) VALUES (7, 'x')", ErrorKind::Constraint, "23503", "FOREIGN KEY"},
        {"INSERT INTO child (parent, name, qty) VALUES (1, 'x', -1)", ErrorKind::Constraint, "23514", "CHECK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = prepared(c.sql);
        ASSERT_TRUE(statement);
        auto result = statement->step();
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().kind, c.kind);
        EXPECT_EQ(result.error().sqlstate, c.sqlstate);
        EXPECT_NE(result.error().message.find(c.words), std::string::npos) << result.error().message;
        // The failed statement can run again after a reset.
        statement->reset();
        EXPECT_FALSE(statement->step().ok());
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM child"), 0);
}

}  // namespace
}  // namespace vantor::db
