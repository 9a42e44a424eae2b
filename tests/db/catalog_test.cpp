// The questions a backend answers about its database so that its callers
// need not know how it keeps its catalog: what names stand for (views,
// hidden writes, foreign-key actions, inheritance, volatile functions),
// the names for suggestions, procedures' parameter modes, and what an
// error says of an object's existence.  One table of cases per backend.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend_fixture.h"

namespace vantor::db {
namespace {

using CatalogTest = testing::BackendTest;

// The facts as sorted lines, so a case lists them in any order: "r NAME"
// with " view" or " hides" after it, "c FROM>TO", "i FROM>TO", "f NAME"
// with " own" after it; each once (a name may stand for several objects).
std::vector<std::string> lines(const CatalogFacts& facts) {
    std::vector<std::string> out;
    for (const auto& relation : facts.relations)
        out.push_back("r " + relation.name + (relation.view ? " view" : "") + (relation.hidesWrites ? " hides" : ""));
    for (const auto& link : facts.cascades) out.push_back("c " + link.from + ">" + link.to);
    for (const auto& link : facts.inheritance) out.push_back("i " + link.from + ">" + link.to);
    for (const auto& function : facts.volatileFunctions)
        out.push_back("f " + function.name + (function.own ? " own" : ""));
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

struct FactsCase {
    const char* name;
    std::vector<std::string> asked;
    bool complete;
    std::vector<std::string> facts;
};

TEST_F(CatalogTest, NamesStandForWhatTheCatalogHolds) {
    // b's foreign key acts on writes to a, c's does not; v reads a; a
    // write to t runs a trigger.
    run("CREATE TABLE a (x INTEGER PRIMARY KEY)");
    run("CREATE TABLE b (y INTEGER REFERENCES a (x) ON DELETE CASCADE)");
    run("CREATE TABLE c (z INTEGER REFERENCES a (x))");
    run("CREATE VIEW v AS SELECT x FROM a");
    run("CREATE TABLE \"T\" (q INTEGER)");
#ifdef VANTOR_TEST_ON_POSTGRES
    run("CREATE FUNCTION keep() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RETURN NEW; END$$");
    run("CREATE TRIGGER tr AFTER INSERT ON \"T\" FOR EACH ROW EXECUTE FUNCTION keep()");
    run("CREATE TABLE p (k INTEGER)");
    run("CREATE TABLE ch () INHERITS (p)");
    run("CREATE FUNCTION bump() RETURNS integer LANGUAGE sql VOLATILE AS 'SELECT 1'");
    run("CREATE FUNCTION steady() RETURNS integer LANGUAGE sql IMMUTABLE AS 'SELECT 1'");
    // Only what is asked for is answered.
    const FactsCase cases[] = {
        {"a table, with the foreign key that acts on it", {"a"}, false, {"c a>b", "r a"}},
        {"a view and a table with a trigger", {"v", "t"}, false, {"r t hides", "r v view"}},
        {"a child found from its parent and the parent from its child", {"ch"}, false, {"i p>ch", "r ch"}},
        {"volatile functions, the database's own and the system's", {"bump", "steady", "random"}, false,
         {"f bump own", "f random"}},
        {"a name nothing has", {"nowhere"}, false, {}},
    };
#else
    run("CREATE TRIGGER tr AFTER INSERT ON \"T\" BEGIN DELETE FROM c; END");
    // The whole schema, whatever is asked.
    const FactsCase cases[] = {
        {"the whole schema", {"a"}, true, {"c a>b", "r a", "r b", "r c", "r t hides", "r v view"}},
        {"asked for nothing in particular", {"nowhere"}, true, {"c a>b", "r a", "r b", "r c", "r t hides", "r v view"}},
    };
#endif
    for (const FactsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto facts = db->describeNames(c.asked);
        ASSERT_TRUE(facts.ok()) << facts.error().message;
        EXPECT_EQ(facts->complete, c.complete);
        EXPECT_EQ(lines(*facts), c.facts);
        for (const auto& relation : facts->relations) {
            if (relation.view) {
                EXPECT_NE(relation.definition.find("a"), std::string::npos) << relation.definition;
            }
        }
    }
}

TEST_F(CatalogTest, SuggestionsNameTheProgramsTablesAndColumnsOnly) {
    run("CREATE TABLE orders (amount INTEGER, placed TEXT)");
    run("CREATE VIEW recent AS SELECT placed FROM orders");
#ifdef VANTOR_TEST_ON_POSTGRES
    run("CREATE SCHEMA vantor");
    run("CREATE TABLE vantor.packages (secret INTEGER)");
#else
    run("CREATE TABLE vantor_packages (secret INTEGER)");
#endif
    auto tables = db->tableNames();
    ASSERT_TRUE(tables.ok()) << tables.error().message;
    EXPECT_EQ(*tables, (std::vector<std::string>{"orders", "recent"}));
    auto columns = db->columnNames();
    ASSERT_TRUE(columns.ok()) << columns.error().message;
    EXPECT_EQ(*columns, (std::vector<std::string>{"amount", "placed"}));
}

TEST_F(CatalogTest, AnErrorSaysWhetherAnObjectIsMissingOrThereAlready) {
    run("CREATE TABLE a (x INTEGER)");
    struct Case {
        const char* sql;
        bool missing, exists;
    };
    const Case cases[] = {
        {"DROP TABLE nowhere", true, false},
        {"DROP VIEW nowhere", true, false},
        {"CREATE TABLE a (y INTEGER)", false, true},
        {"CREATE INDEX a_x ON a (x); CREATE INDEX a_x ON a (x)", false, true},
        {"SELECT y FROM a", false, false},
        {"SELEC 1", false, false},
#ifdef VANTOR_TEST_ON_POSTGRES
        {"DROP TYPE nowhere", true, false},
        {"CREATE TYPE pair AS (l INTEGER); CREATE TYPE pair AS (l INTEGER)", false, true},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        Status status = db->execute(c.sql);
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(db->saysObjectMissing(status.error()), c.missing) << status.error().message;
        EXPECT_EQ(db->saysObjectExists(status.error()), c.exists) << status.error().message;
    }
}

#ifdef VANTOR_TEST_ON_POSTGRES
TEST_F(CatalogTest, AProceduresModesComeOnePerArgument) {
    EXPECT_EQ(db->whyNoProcedures(), "");
    run("CREATE PROCEDURE give(a INTEGER, INOUT b INTEGER) LANGUAGE plpgsql AS $$BEGIN b := a; END$$");
    run("CREATE PROCEDURE \"Quoted\"(a INTEGER) LANGUAGE plpgsql AS $$BEGIN END$$");
    run("CREATE PROCEDURE spread(VARIADIC xs INTEGER[]) LANGUAGE plpgsql AS $$BEGIN END$$");
    run("CREATE FUNCTION notaprocedure(a INTEGER) RETURNS integer LANGUAGE sql AS 'SELECT a'");
    using M = ParameterMode;
    struct Case {
        const char* name;
        size_t arguments;
        bool found;
        std::vector<M> modes;
    };
    const Case cases[] = {
        {"give", 2, true, {M::In, M::InOut}},
        {"GIVE", 2, true, {M::In, M::InOut}},  // folded as the server folds an unquoted name
        {"give", 1, false, {}},
        {"Quoted", 1, true, {M::In}},
        {"spread", 1, true, {M::Variadic}},
        {"notaprocedure", 1, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto modes = db->procedureParameterModes(c.name, c.arguments);
        ASSERT_TRUE(modes.ok()) << modes.error().message;
        ASSERT_EQ(modes->has_value(), c.found);
        if (c.found) {
            EXPECT_EQ(**modes, c.modes);
        }
    }
}
#else
TEST_F(CatalogTest, ADatabaseWithoutProceduresSaysWhy) {
    EXPECT_NE(db->whyNoProcedures(), "");
    EXPECT_FALSE(db->procedureParameterModes("give", 1).ok());
}
#endif

// SQLite keeps a NUMERIC or DECIMAL of more than 15 digits as a double
// (reading a wide one back shows it); PostgreSQL keeps every digit.
TEST_F(CatalogTest, ColumnsWhoseNumbersAreKeptOnlyAsADouble) {
    run("CREATE TABLE money (id INTEGER, amount DECIMAL(31,2), small NUMERIC(15, 2), wide numeric ( 16 ),"
        " plain NUMERIC, note TEXT)");
    auto columns = db->inexactNumericColumns("MONEY");
    ASSERT_TRUE(columns.ok()) << columns.error().message;
    std::vector<std::string> found;
    for (const InexactColumn& column : *columns)
        found.push_back(std::to_string(column.position) + " " + column.name + " " + column.declaredType);
#ifdef VANTOR_TEST_ON_POSTGRES
    EXPECT_EQ(found, std::vector<std::string>{});
#else
    EXPECT_EQ(found, (std::vector<std::string>{"1 amount DECIMAL(31,2)", "3 wide numeric ( 16 )"}));
    run("INSERT INTO money (amount) VALUES ('98765432109876543210.99')");
    auto read = db->prepare("SELECT amount FROM money");
    ASSERT_TRUE(read.ok());
    ASSERT_TRUE((*read)->step().ok());
    EXPECT_EQ((*read)->text(0), "9.87654321098765e+19");
#endif
    auto none = db->inexactNumericColumns("nowhere");
    ASSERT_TRUE(none.ok());
    EXPECT_TRUE(none->empty());
}

// DESCRIBE INPUT's types: the server's on PostgreSQL; on SQLite, whose
// statements give their parameters none, the declared type of what each
// marker meets (a column stored into or compared with, by name, position
// or qualifier, a cast), and Unknown for a marker that meets none.
TEST_F(CatalogTest, ParametersTakeTheTypesOfWhatTheyMeet) {
    run("CREATE TABLE item (id INTEGER PRIMARY KEY, label VARCHAR(20), price REAL, stock BIGINT)");
    run("CREATE TABLE part (code SMALLINT, item_id INTEGER, made DATE)");
    struct Case {
        const char* sql;
        std::vector<TypeClass> types;
    };
    const TypeClass I = TypeClass::Integer, T = TypeClass::Text, R = TypeClass::Real, D = TypeClass::Date;
    const Case cases[] = {
        {"INSERT INTO item (label, id, price) VALUES ($1, $2, $3)", {T, I, R}},
        {"INSERT INTO item VALUES ($1, $2, $3, $4)", {I, T, R, I}},
        {"UPDATE item SET price = $1, label = $2 WHERE id = $3", {R, T, I}},
        {"SELECT i.label FROM item i JOIN part AS p ON p.item_id = i.id WHERE p.made >= $1 AND $2 < i.price",
         {D, R}},
        {"SELECT label FROM item WHERE id IN ($1, $2) AND stock BETWEEN $3 AND $4 AND label LIKE $5",
         {I, I, I, I, T}},
        {"SELECT code FROM part WHERE code = $1 AND made = CAST($2 AS date)", {I, D}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        auto statement = db->prepare(c.sql);
        ASSERT_TRUE(statement.ok()) << statement.error().message;
        const std::vector<ParameterInfo> found = db->describedParameters(**statement, c.sql);
        ASSERT_EQ(found.size(), c.types.size());
        for (size_t i = 0; i < found.size(); ++i) EXPECT_EQ(found[i].type, c.types[i]) << "parameter " << i + 1;
    }
#ifndef VANTOR_TEST_ON_POSTGRES
    // Met by nothing, or by an expression: no type.
    const char* untyped = "SELECT $1 || 'x', price FROM item WHERE price + 1 > $2";
    auto statement = db->prepare(untyped);
    ASSERT_TRUE(statement.ok());
    const std::vector<ParameterInfo> found = db->describedParameters(**statement, untyped);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].type, TypeClass::Unknown);
    EXPECT_EQ(found[1].type, TypeClass::Unknown);
    // The declared type as the table writes it, for LENGTH.
    const char* sized = "SELECT id FROM item WHERE label = $1";
    auto sizedStatement = db->prepare(sized);
    ASSERT_TRUE(sizedStatement.ok());
    EXPECT_EQ(db->describedParameters(**sizedStatement, sized).at(0).declaredType, "VARCHAR(20)");
#endif
}

}  // namespace
}  // namespace vantor::db
