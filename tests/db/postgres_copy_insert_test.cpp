// The parts of the array INSERT run as COPY that need no server: which
// statement texts are of the plain form, the fields COPY reads, the text of
// a numeric into a floating column, and the element a COPY's context names.
#include <gtest/gtest.h>

#include <string>

#include "db/postgres_copy_insert.h"

namespace vantor::db::pg {
namespace {

TEST(PgCopyInsertTest, OnlyThePlainFormIsRead) {
    struct Case {
        const char* sql;
        bool plain;
        // Expected as the statement writes it, quotes and case included: Sales."Order Lines" stays
        // as it is.
        const char* table;
        // Empty when the statement has no column list. An unquoted name is expected in lower case
        // (Id gives id), a quoted one without its quotes and with a doubled quote made single
        // ("Qty""s" gives Qty"s).
        std::vector<std::string> columns;
        // The number of each $n in the order of VALUES, so ($2,$1) gives {2, 1}: the first column
        // takes the second parameter.
        std::vector<int> parameters;
    };
    const Case cases[] = {
        {"INSERT INTO t VALUES ($1, $2)", true, "t", {}, {1, 2}},
        {"insert into Sales.\"Order Lines\" (Id, \"Qty\"\"s\") values ($2,$1); -- done\n", true,
         "Sales.\"Order Lines\"", {"id", "Qty\"s"}, {2, 1}},
        {"/* a /* nested */ comment */ INSERT INTO t(a) VALUES ( $1 ) ;;", true, "t", {"a"}, {1}},
        {"INSERT INTO t VALUES ($1::int, $2)", false, "", {}, {}},
        {"INSERT INTO t VALUES ($1 + 1)", false, "", {}, {}},
        {"INSERT INTO t VALUES ($1, DEFAULT)", false, "", {}, {}},
        {"INSERT INTO t VALUES ($1), ($2)", false, "", {}, {}},
        {"INSERT INTO t VALUES ($1) RETURNING a", false, "", {}, {}},
        {"INSERT INTO t VALUES ($1) ON CONFLICT DO NOTHING", false, "", {}, {}},
        {"INSERT INTO t AS x VALUES ($1)", false, "", {}, {}},
        {"INSERT INTO t OVERRIDING SYSTEM VALUE VALUES ($1)", false, "", {}, {}},
        {"INSERT INTO t SELECT $1", false, "", {}, {}},
        {"WITH x AS (SELECT 1) INSERT INTO t VALUES ($1)", false, "", {}, {}},
        {"INSERT INTO a.b.c VALUES ($1)", false, "", {}, {}},
        {"INSERT INTO U&\"t\" VALUES ($1)", false, "", {}, {}},
        {"UPDATE t SET a = $1", false, "", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto insert = plainInsertOf(c.sql);
        ASSERT_EQ(insert.has_value(), c.plain);
        // A refused text has no parts to compare, so its row leaves the remaining fields blank.
        if (!insert) continue;
        EXPECT_EQ(insert->table, c.table);
        EXPECT_EQ(insert->columns, c.columns);
        EXPECT_EQ(insert->parameters, c.parameters);
    }
}

TEST(PgCopyInsertTest, FieldsAreTheParametersTextsEscaped) {
    std::string out;
    appendCopyField(out, oid::text, "a\tb\nc\rd\\e\\N", 11, 0);
    // The backslash is doubled too; otherwise the data \N at the end would read as the null marker
    // expected below.
    EXPECT_EQ(out, "a\\tb\\nc\\rd\\\\e\\\\N");
    out.clear();
    appendCopyField(out, oid::text, nullptr, 0, 0);
    EXPECT_EQ(out, "\\N");
    out.clear();
    const char int4[] = {0, 0, 1, 0};  // binary, as Parameters holds it
    // The last argument is 1 for a value in binary and 0 for one in text. The four bytes are
    // big-endian: 00 00 01 00 is 256.
    appendCopyField(out, oid::int4, int4, 4, 1);
    EXPECT_EQ(out, "256");
    out.clear();
    // The zero byte would end a C string, so the length is passed separately.
    const char bytes[] = {0, '\\', '\t'};
    appendCopyField(out, oid::bytea, bytes, 3, 1);
    // The bytes 00, 5c and 09 become the hex form \x005c09, whose own backslash is then doubled
    // for COPY.
    EXPECT_EQ(out, "\\\\x005c09");
}

// A float keeps the sign of a zero and a numeric has none, so -0 must arrive as 0, while -1.5e-7
// keeps its sign.
TEST(PgCopyInsertTest, ANumericIntoAFloatIsADecimalWithoutTheSignOfAZero) {
    struct Case {
        const char* text;
        bool takes;
        const char* out;
    };
    const Case cases[] = {
        {"-0", true, "0"},       {"-0.000e5", true, "0.000e5"}, {"-1.5e-7", true, "-1.5e-7"},
        {"12", true, "12"},      {"NaN", true, "NaN"},          {"-Infinity", true, "-Infinity"},
        {"0x10", false, ""},     {" 1", false, ""},             {"1e", false, ""},
        {".", false, ""},        {"inf", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string_view out;
        EXPECT_EQ(numericAsFloat(c.text, out), c.takes);
        if (c.takes) {
            EXPECT_EQ(out, c.out);
        }
    }
}

TEST(PgCopyInsertTest, TheFailingElementIsTheContextsLineLessOne) {
    EXPECT_EQ(copyFailedElement("COPY w, line 538", "w", 1000), 537u);
    EXPECT_EQ(copyFailedElement("COPY w, line 3, column d: \"2024-02-30\"", "w", 10), 2u);
    EXPECT_EQ(copyFailedElement("PL/pgSQL function f() line 1 at RAISE\nCOPY w, line 78: \"77\tx\"", "w", 150), 77u);
    // Another table's COPY, a line past the elements, or none: element 0.
    EXPECT_EQ(copyFailedElement("COPY other, line 5", "w", 10), 0u);
    EXPECT_EQ(copyFailedElement("COPY w, line 11", "w", 10), 0u);
    EXPECT_EQ(copyFailedElement("", "w", 10), 0u);
}

}  // namespace
}  // namespace vantor::db::pg
