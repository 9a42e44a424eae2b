// What only the PostgreSQL backend does with statements: server errors as
// kinds and SQLSTATEs, types as the server describes them, values through
// the binary wire format, ? markers beside the server's own quoting, and a
// failed statement inside a transaction undoing only itself.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "pg_fixture.h"

namespace vantor::db {
namespace {

using PgStatementTest = testing::PgTest;

TEST_F(PgStatementTest, FailuresHaveTheKindsAndStatesOfTheOtherBackend) {
    run("CREATE TABLE parent (id INTEGER PRIMARY KEY, code TEXT UNIQUE);"
        "CREATE TABLE child (id SERIAL PRIMARY KEY, parent INTEGER REFERENCES parent(id),"
        "  name TEXT NOT NULL, qty INTEGER CHECK (qty >= 0));"
        "INSERT INTO parent VALUES (1, 'A')");
    struct Case {
        const char* sql;
        bool atPrepare;
        ErrorKind kind;
        const char* sqlstate;
        const char* words;  // part of the server's own message
    };
    const Case cases[] = {
        {"SELEC * FROM parent", true, ErrorKind::Syntax, "42601", "syntax error"},
        {"SELECT 1; SELECT 2", true, ErrorKind::Syntax, "42601", "multiple commands"},
        {"", true, ErrorKind::Syntax, "42601", "empty"},
        {" ; -- nothing", true, ErrorKind::Syntax, "42601", "empty"},
        {"SELECT * FROM nowhere", true, ErrorKind::UnknownTable, "42P01", "nowhere"},
        {"SELECT missing FROM parent", true, ErrorKind::UnknownColumn, "42703", "missing"},
        {"CREATE TABLE parent (x INTEGER)", false, ErrorKind::Other, "42P07", "already exists"},
        {"INSERT INTO parent VALUES (1, 'B')", false, ErrorKind::Constraint, "23505", "parent_pkey"},
        {"INSERT INTO child (parent, name) VALUES (1, NULL)", false, ErrorKind::Constraint, "23502", "name"},
        {"INSERT INTO child (parent, name) VALUES (7, 'x')", false, ErrorKind::Constraint, "23503", "foreign key"},
        {"INSERT INTO child (parent, name, qty) VALUES (1, 'x', -1)", false, ErrorKind::Constraint, "23514",
         "check"},
        {"SELECT 1 / 0", false, ErrorKind::Other, "22012", "division by zero"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = db->prepare(c.sql);
        std::optional<Error> error;
        if (!statement.ok()) {
            error = statement.error();
        } else if (auto stepped = (*statement)->step(); !stepped.ok()) {
            error = stepped.error();
        }
        ASSERT_TRUE(error.has_value());
        EXPECT_EQ(statement.ok(), !c.atPrepare);
        EXPECT_EQ(error->kind, c.kind);
        EXPECT_EQ(error->sqlstate, c.sqlstate);
        EXPECT_NE(error->message.find(c.words), std::string::npos) << error->message;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM child"), 0);
}

TEST_F(PgStatementTest, DescribesParametersAndColumnsWithTheServersTypes) {
    run("CREATE TABLE t (i INTEGER, b BIGINT, s SMALLINT, v VARCHAR(20), c CHAR(3), x TEXT, r REAL,"
        " d DOUBLE PRECISION, n DECIMAL(10,2), dt DATE, tm TIME, ts TIMESTAMP, tz TIMESTAMPTZ, f BOOLEAN,"
        " y BYTEA, j JSON)");
    struct Case {
        const char* declared;
        TypeClass type;
    };
    const Case cases[] = {
        {"integer", TypeClass::Integer},
        {"bigint", TypeClass::Integer},
        {"smallint", TypeClass::Integer},
        {"character varying(20)", TypeClass::Text},
        {"character(3)", TypeClass::Text},
        {"text", TypeClass::Text},
        {"real", TypeClass::Real},
        {"double precision", TypeClass::Real},
        {"numeric(10,2)", TypeClass::Numeric},
        {"date", TypeClass::Date},
        {"time without time zone", TypeClass::Time},
        {"timestamp without time zone", TypeClass::Timestamp},
        {"timestamp with time zone", TypeClass::Timestamp},
        {"boolean", TypeClass::Boolean},
        {"bytea", TypeClass::Blob},
        {"json", TypeClass::Unknown},
    };
    auto query = prepared("SELECT *, count(*) OVER () AS total FROM t WHERE i = $1 AND v = $2");
    ASSERT_TRUE(query);
    ASSERT_EQ(query->columnCount(), int(std::size(cases)) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].declared);
        const ColumnInfo info = query->column(int(i));
        EXPECT_EQ(info.declaredType, cases[i].declared);
        EXPECT_EQ(info.type, cases[i].type);
    }
    // COUNT(*) is bigint here: narrower host variables are the run-time's
    // range check, not a type error.
    EXPECT_EQ(query->column(int(std::size(cases))).name, "total");
    EXPECT_EQ(query->column(int(std::size(cases))).declaredType, "bigint");
    ASSERT_EQ(query->parameterCount(), 2);
    EXPECT_EQ(query->parameter(1).type, TypeClass::Integer);
    EXPECT_EQ(query->parameter(2).declaredType, "text");
    EXPECT_TRUE(query->isReadOnly());
}

TEST_F(PgStatementTest, NarrowColumnsRoundTripExactlyInBinary) {
    // The other widths travel as int8 and float8 (the statement tests of
    // every backend); these go through the server's own two- and four-byte
    // forms.
    run("CREATE TABLE t (k SERIAL, small SMALLINT, f REAL)");
    auto insert = prepared("INSERT INTO t (small, f) VALUES ($1, $2)");
    ASSERT_TRUE(insert);
    struct Case {
        const char* name;
        std::optional<int64_t> small;
        std::optional<double> f;
    };
    const Case cases[] = {
        {"low", -32768, -0.5},
        {"high", 32767, 1e30},
        {"zero", 0, 0.0},
        {"nulls", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.small ? insert->bindInteger(1, *c.small) : insert->bindNull(1);
        c.f ? insert->bindReal(2, *c.f) : insert->bindNull(2);
        insert->reset();
        auto done = insert->step();
        ASSERT_TRUE(done.ok()) << done.error().message;
        EXPECT_EQ(insert->changes(), 1);
    }

    auto query = prepared("SELECT small, f FROM t ORDER BY k");
    ASSERT_TRUE(query);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto row = query->step();
        ASSERT_TRUE(row.ok() && *row);
        EXPECT_EQ(query->isNull(0), !c.small);
        EXPECT_EQ(query->isNull(1), !c.f);
        if (c.small) {
            EXPECT_EQ(query->integer(0), *c.small);
        }
        if (c.f) {
            EXPECT_EQ(query->real(1), double(float(*c.f)));
        }
    }
    EXPECT_FALSE(*query->step());
}

TEST_F(PgStatementTest, BinaryValuesReadAsTheServerWritesThem) {
    // Each value is read twice: alone, which reads it in binary, and beside
    // a json column, which the backend reads only as text, so the whole
    // row comes as the server writes it.  Both must agree.
    const char* values[] = {
        "123::smallint",        "(-2147483648)::integer",     "9007199254740993::bigint",
        "1.5::real",            "-0.1::double precision",   "'Infinity'::float8",
        "0::numeric",           "-12345.678::numeric(12,4)", "0.00012::numeric",
        "10000.0001::numeric",  "'NaN'::numeric",            "123456789012345678901234567890::numeric",
        "'2024-02-29'::date",   "'0044-03-15 BC'::date",     "'infinity'::date",
        "'23:59:59.5'::time",   "'00:00:00'::time",          "'1999-12-31 23:59:59.000001'::timestamp",
        "'1970-01-01'::timestamp", "true",                   "'abc'::char(5)",
        "'x'::varchar(3)",
    };
    for (const char* value : values) {
        SCOPED_TRACE(value);
        auto binary = prepared(std::string("SELECT ") + value);
        auto text = prepared(std::string("SELECT ") + value + ", NULL::json");
        ASSERT_TRUE(binary && text);
        auto row = binary->step();
        ASSERT_TRUE(row.ok() && *row) << (row.ok() ? "" : row.error().message);
        ASSERT_TRUE(*text->step());
        EXPECT_EQ(std::string(binary->text(0)), std::string(text->text(0)));
        EXPECT_EQ(binary->integer(0), text->integer(0));
        if (!std::isnan(text->real(0))) {
            EXPECT_EQ(binary->real(0), text->real(0));
        }
    }
    auto numbers = prepared("SELECT 7.9::numeric, -7.9::float8, '42'::text, true, 2.5::numeric");
    ASSERT_TRUE(numbers && *numbers->step());
    EXPECT_EQ(numbers->integer(0), 7);   // truncated, as the other backend reads a real
    EXPECT_EQ(numbers->integer(1), -7);
    EXPECT_EQ(numbers->integer(2), 42);
    EXPECT_EQ(numbers->integer(3), 1);
    EXPECT_EQ(numbers->real(4), 2.5);
}

TEST_F(PgStatementTest, NumbersThatDoNotFitTheirParameterFailInsteadOfWrapping) {
    run("CREATE TABLE t (s SMALLINT, i INTEGER)");
    auto insert = prepared("INSERT INTO t VALUES ($1, $2)");
    ASSERT_TRUE(insert);
    struct Case {
        int64_t s, i;
        bool fits;
    };
    const Case cases[] = {
        {32767, 2147483647, true},
        {32768, 0, false},
        {0, -2147483649LL, false},
        {-32768, -2147483648LL, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + ", " + std::to_string(c.i));
        insert->bindInteger(1, c.s);
        insert->bindInteger(2, c.i);
        insert->reset();
        auto done = insert->step();
        EXPECT_EQ(done.ok(), c.fits);
        if (!done.ok()) {
            EXPECT_EQ(done.error().sqlstate, "22003");
        }
    }
    // A floating value for an integer parameter goes in when it is a whole
    // number and is refused, not rounded, when it is not.
    insert->bindReal(1, 2.0);
    insert->bindReal(2, -4.0);
    ASSERT_TRUE(insert->step().ok());
    EXPECT_EQ(scalar("SELECT s * 10 + i FROM t WHERE i = -4"), 16);
    insert->bindReal(2, -3.7);
    auto fraction = insert->step();
    ASSERT_FALSE(fraction.ok());
    EXPECT_EQ(fraction.error().sqlstate, "22P02");
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 3);

    insert->bindInteger(3, 1);
    auto wrong = insert->step();
    ASSERT_FALSE(wrong.ok());
    EXPECT_NE(wrong.error().message.find("$3"), std::string::npos);
}

TEST_F(PgStatementTest, TheCallersValueTypesDecideWhatTheServerWouldGuess) {
    // Left to itself the server makes $1 an integer here, and 5.0 / 100
    // an integer division.
    struct Case {
        std::vector<TypeClass> types;
        double expected;
    };
    const Case cases[] = {{{}, 1.0}, {{TypeClass::Real}, 1.05}, {{TypeClass::Unknown}, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types.empty() ? "no types" : "typed");
        auto statement = db->prepareWithTypes("SELECT 1 + $1 / 100", c.types);
        ASSERT_TRUE(statement.ok()) << statement.error().message;
        (*statement)->bindReal(1, 5.0);
        auto row = (*statement)->step();
        ASSERT_TRUE(row.ok() && *row);
        EXPECT_DOUBLE_EQ((*statement)->real(0), c.expected);
    }
    auto integer = db->prepareWithTypes("SELECT $1", {TypeClass::Integer});
    ASSERT_TRUE(integer.ok());
    EXPECT_EQ((*integer)->parameter(1).declaredType, "bigint");
}

TEST_F(PgStatementTest, QuestionMarksBecomeNumberedMarkersOutsideLiterals) {
    auto query = prepared("SELECT ? || '?' || \"?\".x || $$?$$ || E'\\'?' /* ? */ || ? FROM (SELECT 'q' AS x) AS \"?\"");
    ASSERT_TRUE(query);
    EXPECT_EQ(query->parameterCount(), 2);
    query->bindText(1, "a");
    query->bindText(2, "b");
    auto row = query->step();
    ASSERT_TRUE(row.ok() && *row) << (row.ok() ? "" : row.error().message);
    EXPECT_EQ(query->text(0), "a?q?'?b");

    // A ? after $2 is $3, one more than the highest number before it.
    auto mixed = prepared("SELECT $2::int * 10 + $1::int - ?::int");
    ASSERT_TRUE(mixed);
    ASSERT_EQ(mixed->parameterCount(), 3);
    mixed->bindInteger(1, 1);
    mixed->bindInteger(2, 2);
    mixed->bindInteger(3, 3);
    ASSERT_TRUE(*mixed->step());
    EXPECT_EQ(mixed->integer(0), 18);
}

TEST_F(PgStatementTest, AFailedStatementInATransactionUndoesOnlyItself) {
    run("CREATE TABLE t (a INTEGER PRIMARY KEY); INSERT INTO t VALUES (0)");
    auto insert = prepared("INSERT INTO t VALUES ($1)");
    auto divide = prepared("SELECT 1 / $1");
    auto query = prepared("SELECT a FROM t ORDER BY a");
    ASSERT_TRUE(insert && divide && query);
    ASSERT_TRUE(db->begin().ok());
    auto cursor = db->openCursor(*query, "c", CursorOptions{});
    ASSERT_TRUE(cursor.ok()) << cursor.error().message;
    // Enough statements to fold the savepoints several times; every fifth
    // insert repeats a key and every seventh step is a query that fails.
    int64_t expected = 0;
    for (int64_t i = 1; i <= 120; ++i) {
        SCOPED_TRACE(i);
        insert->bindInteger(1, i % 5 == 0 ? i - 1 : i);
        auto inserted = insert->step();
        EXPECT_EQ(inserted.ok(), i % 5 != 0);
        if (inserted.ok()) expected += i;
        if (i % 7 == 0) {
            divide->bindInteger(1, 0);
            EXPECT_FALSE(divide->step().ok());
        }
    }
    // Failures at prepare and in execute must not poison the transaction
    // either, nor close the cursor opened before them.
    EXPECT_FALSE(db->prepare("SELECT * FROM nowhere").ok());
    EXPECT_FALSE(db->execute("INSERT INTO t VALUES (1000); INSERT INTO t VALUES (1)").ok());
    EXPECT_TRUE(db->inTransaction());
    auto first = (*cursor)->fetch();
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_TRUE(*first);
    auto sum = prepared("SELECT sum(a) FROM t");
    ASSERT_TRUE(sum && *sum->step());
    EXPECT_EQ(sum->integer(0), expected);
    ASSERT_TRUE(db->commit().ok());
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 97);
}

TEST_F(PgStatementTest, AFailedFirstStatementBeginsItsTransactionAgainWithTheSameModes) {
    // The first statement of a transaction runs without a savepoint before
    // it, its BEGIN in the same round trip: when it fails, the transaction
    // is rolled back and begun again with its modes, and goes on as if
    // only that statement was undone.
    // The session's first transaction prepares the savepoint it sets after
    // changes; the cases run in later ones.
    run("CREATE TABLE t (a INTEGER PRIMARY KEY); INSERT INTO t VALUES (0)");
    auto insert = prepared("INSERT INTO t VALUES ($1)");
    auto divide = prepared("SELECT 1 / $1");
    auto isolation = prepared("SELECT current_setting('transaction_isolation')");
    ASSERT_TRUE(insert && divide && isolation);
    ASSERT_TRUE(db->begin().ok());
    insert->bindInteger(1, 1);
    ASSERT_TRUE(insert->step().ok());
    ASSERT_TRUE(db->commit().ok());
    struct Case {
        const char* failing;  // the first statement: a key there already, or a division by zero
        Isolation level;
        const char* shown;
    };
    const Case cases[] = {
        {"insert", Isolation::RepeatableRead, "repeatable read"},
        {"divide", Isolation::Serializable, "serializable"},
        {"insert", Isolation::Default, "read committed"},
    };
    int64_t next = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.failing) + ", " + c.shown);
        ASSERT_TRUE(db->begin(c.level).ok());
        if (std::string(c.failing) == "insert") {
            insert->bindInteger(1, 0);
            EXPECT_FALSE(insert->step().ok());
        } else {
            divide->bindInteger(1, 0);
            EXPECT_FALSE(divide->step().ok());
        }
        EXPECT_TRUE(db->inTransaction());
        auto shown = isolation->step();
        ASSERT_TRUE(shown.ok() && *shown) << (shown.ok() ? "" : shown.error().message);
        EXPECT_EQ(isolation->text(0), c.shown);
        isolation->reset();
        // Changes after it, and a failure among them that undoes only itself.
        for (int64_t value : {next, next, next + 1}) {
            insert->bindInteger(1, value);
            (void)insert->step();
        }
        next += 10;
        ASSERT_TRUE(db->commit().ok());
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM t"), 2 + 2 * int64_t(std::size(cases)));

    // The BEGIN goes with the first statement's round trip: a cursor
    // opened first is inside the transaction all the same, so that it may
    // be for update, and its COMMIT closes it.
    auto query = prepared(db->updatableCursorSql("SELECT a FROM t ORDER BY a"));
    ASSERT_TRUE(query);
    ASSERT_TRUE(db->begin().ok());
    EXPECT_TRUE(db->inTransaction());
    CursorOptions forUpdate;
    forUpdate.readOnly = false;
    forUpdate.forUpdate = true;
    auto cursor = db->openCursor(*query, "first", forUpdate);
    ASSERT_TRUE(cursor.ok()) << cursor.error().message;
    auto row = (*cursor)->fetch();
    ASSERT_TRUE(row.ok() && *row);
    ASSERT_TRUE(db->commit().ok());
    auto closed = (*cursor)->fetch();
    ASSERT_FALSE(closed.ok());
    EXPECT_EQ(closed.error().sqlstate, "24000");
}

TEST_F(PgStatementTest, WhatAFailureUndoesIsTheConnectionsChoice) {
    // With statement rollback each changing statement runs in a
    // subtransaction of its own (its rows carry their own xmin); with
    // transaction rollback there is no savepoint, and a failure aborts the
    // transaction as PostgreSQL has it.
    struct Case {
        const char* setting;
        int64_t transactionIds;  // distinct xmin of the two rows inserted
        bool goesOn;             // the transaction goes on after a failure
    };
    const Case cases[] = {
        {"", 2, true},
        {"&vantor_rollback=statement", 2, true},
        {"&vantor_rollback=transaction", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(*c.setting ? c.setting : "default");
        Target chosen = target;
        chosen.location += c.setting;
        auto opened = open(chosen);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        Connection& connection = **opened;
        ASSERT_TRUE(connection.execute("DROP TABLE IF EXISTS t; CREATE TABLE t (a INTEGER PRIMARY KEY)").ok());
        auto insert = connection.prepareKeyed("0123456789abcdef_1", "INSERT INTO t VALUES ($1)", {TypeClass::Integer});
        auto xmins = connection.prepare("SELECT count(DISTINCT xmin::text) FROM t");
        ASSERT_TRUE(insert.ok() && xmins.ok());
        ASSERT_TRUE(connection.begin().ok());
        for (int64_t value : {1, 2}) {
            (*insert)->bindInteger(1, value);
            ASSERT_TRUE((*insert)->step().ok());
        }
        auto counted = (*xmins)->step();
        ASSERT_TRUE(counted.ok() && *counted);
        EXPECT_EQ((*xmins)->integer(0), c.transactionIds);
        (*xmins)->reset();
        (*insert)->bindInteger(1, 1);
        auto duplicate = (*insert)->step();
        ASSERT_FALSE(duplicate.ok());
        EXPECT_EQ(duplicate.error().kind, ErrorKind::Constraint);
        (*insert)->bindInteger(1, 3);
        auto after = (*insert)->step();
        EXPECT_EQ(after.ok(), c.goesOn);
        if (!after.ok()) {
            EXPECT_EQ(after.error().sqlstate, "25P02");
        }
        EXPECT_TRUE(connection.inTransaction());
        Status committed = connection.commit();
        EXPECT_EQ(committed.ok(), c.goesOn);
        if (!committed.ok()) {
            EXPECT_EQ(committed.error().sqlstate, "40000");
        }
        EXPECT_FALSE(connection.inTransaction());
        EXPECT_EQ(scalar("SELECT count(*) FROM t"), c.goesOn ? 3 : 0);
    }
}

TEST_F(PgStatementTest, ACopyWithoutAStreamFailsInsteadOfWaiting) {
    // The program has no stream to copy to or from: the server's COPY is
    // ended and fails, and the connection goes on.
    run("CREATE TABLE t (a INTEGER); INSERT INTO t VALUES (1), (2)");
    for (bool inTransaction : {false, true}) {
        for (const char* sql : {"COPY t TO STDOUT", "COPY t FROM STDIN"}) {
            SCOPED_TRACE(std::string(sql) + (inTransaction ? " in a transaction" : ""));
            if (inTransaction) {
                ASSERT_TRUE(db->begin().ok());
            }
            Status copied = db->execute(sql);
            ASSERT_FALSE(copied.ok());
            EXPECT_NE(copied.error().message.find("not supported"), std::string::npos) << copied.error().message;
            EXPECT_EQ(scalar("SELECT count(*) FROM t"), 2);
            if (inTransaction) {
                EXPECT_TRUE(db->commit().ok());
            }
        }
    }
}

TEST_F(PgStatementTest, ProgramSavepointsAreLeftToTheProgram) {
    run("CREATE TABLE t (a INTEGER)");
    ASSERT_TRUE(db->begin().ok());
    run("INSERT INTO t VALUES (1)");
    run("SAVEPOINT mine");
    run("INSERT INTO t VALUES (2)");
    run("ROLLBACK TO SAVEPOINT mine");
    run("RELEASE SAVEPOINT mine");
    ASSERT_TRUE(db->commit().ok());
    EXPECT_EQ(scalar("SELECT sum(a) FROM t"), 1);
}

TEST_F(PgStatementTest, ReadOnlyIsJudgedByWhatTheStatementDoes) {
    run("CREATE TABLE t (a INTEGER)");
    struct Case {
        const char* sql;
        bool readOnly;
    };
    const Case cases[] = {
        {"SELECT a FROM t", true},
        {"  (SELECT a FROM t) UNION (SELECT 1)", true},
        {"WITH x AS (SELECT 1) SELECT * FROM x", true},
        {"SELECT a FROM t WHERE a = 'FOR UPDATE'::text::int", true},
        {"SELECT a FROM t FOR UPDATE", false},
        {"WITH x AS (DELETE FROM t RETURNING a) SELECT * FROM x", false},
        {"INSERT INTO t VALUES (1)", false},
        {"CREATE TABLE u (b INTEGER)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = prepared(c.sql);
        ASSERT_TRUE(statement);
        EXPECT_EQ(statement->isReadOnly(), c.readOnly);
    }
}

TEST_F(PgStatementTest, StatementsMayOutliveTheirConnection) {
    auto query = prepared("SELECT 1");
    ASSERT_TRUE(query);
    db.reset();
    auto row = query->step();
    ASSERT_FALSE(row.ok());
    EXPECT_EQ(row.error().kind, ErrorKind::ConnectionLost);
}

}  // namespace
}  // namespace vantor::db
