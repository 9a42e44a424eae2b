// Host arrays described as generated code describes them, through the C++
// overloads of sqlasetv (the real type tells the elements): the bad inputs
// each give a code naming the variable, and nothing is written past an
// array.
#include "runtime_fixture.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "interface/code_table.h"
#include "interface/codes.h"

namespace vantor::runtime::testing {
namespace {

class HostArrayTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(n integer, s text)");
        run("insert into t values (1, 'one'), (2, null), (3, 'three long')");
    }

    // Stores the package of one SELECT INTO whose outputs are named `names`,
    // and a connection to run it on.
    void query(const std::string& sql, std::vector<std::string> names, size_t inputs = 0) {
        package.sections = {section(1, db::SectionKind::Query, sql, inputs, names.size())};
        for (size_t i = 0; i < names.size(); ++i) package.sections[0].outputs[i].name = names[i];
        store();
        ASSERT_EQ(connect(), 0) << message();
    }
    // Runs section 1 with the variables `describe` sets (sqlasetv calls on
    // descriptors 1, the input one, and 2).
    template <class Describe>
    int select(size_t inputs, size_t outputs, Describe&& describe) {
        sqlastrt(programId, nullptr, &ca);
        if (inputs != 0) sqlaaloc(1, int(inputs), 1, nullptr);
        sqlaaloc(2, int(outputs), 1, nullptr);
        describe();
        sqlacall(24, 1, inputs != 0 ? 1 : 0, 2, nullptr);
        sqlastop(nullptr);
        return ca.sqlcode;
    }
    // The whole message, not only what sqlerrmc holds.
    std::string whole() {
        char text[1024];
        const int length = sqlaintp(text, sizeof text, 0, &ca);
        return length > 0 ? std::string(text, size_t(length)) : std::string();
    }
};

template <class T>
struct Guarded {
    char before[8];
    T value;
    char after[8];
    Guarded() { std::memset(static_cast<void*>(this), '#', sizeof *this); }
    bool intact() const {
        for (int i = 0; i < 8; ++i)
            if (before[i] != '#' || after[i] != '#') return false;
        return true;
    }
};

TEST_F(HostArrayTest, RowsFillTheSmallestArrayAndTextsAreCutInTheirElement) {
    query("select n, s from t order by n", {"ns", "texts"});
    Guarded<int[5]> ns;
    Guarded<char[3][5]> texts;
    short inds[4] = {9, 9, 9, 9};
    // texts holds 3 rows: the statement reads 3, and there are no more.
    EXPECT_EQ(select(0, 2,
                     [&] {
                         sqlasetv(2, 0, 496, 5, &ns.value, NULL, NULL);
                         sqlasetv(2, 1, 0, 0, &texts.value, &inds, NULL);
                     }),
              0)
        << message();
    EXPECT_EQ(ca.sqlerrd[2], 3);
    EXPECT_EQ(ns.value[2], 3);
    EXPECT_STREQ(texts.value[0], "one");
    EXPECT_EQ(inds[1], -1);
    EXPECT_STREQ(texts.value[2], "thre");  // 4 characters and the NUL
    EXPECT_EQ(inds[2], 10);
    EXPECT_EQ(ca.sqlwarn[1], 'W');
    EXPECT_EQ(inds[3], 9);
    EXPECT_TRUE(ns.intact());
    EXPECT_TRUE(texts.intact());
}

TEST_F(HostArrayTest, BadInputsNameTheVariableAndWriteNothingPastAnArray) {
    int ids[5] = {};
    int one = 0;
    short single = 0;
    short inds[5] = {};
    char texts[5][8] = {};
    struct Case {
        const char* what;
        const char* sql;
        std::vector<std::string> names;
        size_t inputs;
        std::function<void()> describe;
        int code;
        const char* words;
    };
    const Case cases[] = {
        {"zero elements", "select n from t", {"ids"}, 0,
         [&] {
             vantor_sqlasetv_array(2, 0, VANTOR_HOST_GIVEN_WORD(496, 4), &ids, nullptr,
                                   VANTOR_HOST_OBJECT_WORD(sizeof(int), vantor::host::traitsOf<int>()),
                                   VANTOR_HOST_SHAPE_WORD(0, 0));
         },
         sqlcodes::hostArrayMisuse, "host variable ids is an array of 0 elements"},
        {"mixed", "select n, n from t", {"ids", "one"}, 0,
         [&] {
             sqlasetv(2, 0, 496, 5, &ids, NULL, NULL);
             sqlasetv(2, 1, 496, 4, &one, NULL, NULL);
         },
         sqlcodes::hostArrayMisuse, "host variable one is a single variable among the host arrays of ids"},
        {"single with indicators", "select n from t", {"one"}, 0,
         [&] { sqlasetv(2, 0, 496, 4, &one, &inds, NULL); },
         sqlcodes::hostArrayMisuse, "one is a single variable with an array of indicators"},
        {"array with one indicator", "select n from t", {"ids"}, 0,
         [&] { sqlasetv(2, 0, 496, 5, &ids, &single, NULL); },
         sqlcodes::hostArrayMisuse, "ids is an array with a single indicator"},
        {"null without indicators", "select s from t order by n", {"texts"}, 0,
         [&] { sqlasetv(2, 0, 0, 0, &texts, NULL, NULL); },
         sqlcodes::nullWithoutIndicator, "host variable texts (element 1) receives a NULL and has no indicator"},
        {"array as a value", "select n from t where n = $1", {"one"}, 1,  // the input is named v
         [&] {
             sqlasetv(1, 0, 496, 5, &ids, NULL, NULL);
             sqlasetv(2, 0, 496, 4, &one, NULL, NULL);
         },
         sqlcodes::hostArrayMisuse, "host variable v is a host array"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        query(c.sql, c.names, c.inputs);
        EXPECT_EQ(select(c.inputs, c.names.size(), c.describe), c.code) << message();
        EXPECT_NE(whole().find(c.words), std::string::npos) << whole();
        disconnect();
    }
}

TEST_F(HostArrayTest, ScrollAndOtherSingleRowReadsRefuseArrays) {
    // A FETCH PRIOR reads one row: its arrays are refused by name.
    package.sections = {cursorSection(1, "c", "select n from t order by n")};
    package.sections[0].kind = db::SectionKind::ScrollCursor;
    package.sections[0].outputs = {hostVariable(496, 5)};
    package.sections[0].outputs[0].name = "ids";
    store();
    ASSERT_EQ(connect(), 0) << message();
    int ids[5] = {};
    ASSERT_EQ(exec(26, 1), 0) << message();
    sqlastrt(programId, nullptr, &ca);
    sqlaaloc(2, 1, 1, nullptr);
    sqlasetv(2, 0, 496, 5, &ids, NULL, NULL);
    sqlacall(callFetchLast, 1, 0, 2, nullptr);
    sqlastop(nullptr);
    EXPECT_EQ(ca.sqlcode, sqlcodes::hostArrayMisuse) << message();
    EXPECT_NE(whole().find("host variable ids is a host array"), std::string::npos) << whole();
    EXPECT_EQ(ids[0], 0);
}

// The write side: a change of section 1 (sql with $n markers for the
// variables `names`), run with the input variables `describe` sets.
class ArrayChangeTest : public HostArrayTest {
protected:
    void SetUp() override {
        HostArrayTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table u(id integer primary key, name varchar(30), dept integer)");
    }
    void change(const std::string& sql, std::vector<std::string> names, const std::string& forClause = "") {
        package.sections = {section(1, db::SectionKind::Modify, sql, names.size())};
        // As the services record them: `names` the texts, the others integers.
        for (size_t i = 0; i < names.size(); ++i) {
            package.sections[0].inputs[i].name = names[i];
            if (names[i] == "names") package.sections[0].inputs[i] = {"names", 460, 21, false};
        }
        package.sections[0].cursorName = forClause;
        store();
        ASSERT_EQ(connect(), 0) << message();
    }
    template <class Describe>
    int runChange(size_t inputs, Describe&& describe) {
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(1, int(inputs), 1, nullptr);
        describe();
        sqlacall(24, 1, 1, 0, nullptr);
        sqlastop(nullptr);
        // Committed, so that the setup connection sees what it stored;
        // the statement's own sqlca is kept.
        const struct sqlca after = ca;
        commit();
        ca = after;
        return ca.sqlcode;
    }
    std::string rows() { return text("select group_concat(r) from (select id || ':' || coalesce(name, '-') || ':' || "
                                     "coalesce(cast(dept as varchar(10)), '-') as r from u order by id) x"); }
};

TEST_F(ArrayChangeTest, InsertUpdateDeleteRunOncePerElementWithScalarsRepeatedAndNullsFromIndicators) {
    change("insert into u values ($1, $2, $3)", {"ids", "names", "dept"});
    int ids[4] = {1, 2, 3, 4};
    char names[4][6] = {"ann", "bob", "cy", "dee"};
    short inds[4] = {0, -1, 0, 0};
    int dept = 7;
    auto insert = [&] {
        return runChange(3, [&] {
            sqlasetv(1, 0, 496, 4, &ids, NULL, NULL);
            sqlasetv(1, 1, 0, 0, &names, &inds, NULL);
            sqlasetv(1, 2, 496, 4, &dept, NULL, NULL);
        });
    };
    EXPECT_EQ(insert(), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 4);
    EXPECT_EQ(rows(), "1:ann:7,2:-:7,3:cy:7,4:dee:7");
    // Run again with other values: the same plan, the new elements.
    ids[0] = 11, ids[1] = 12, ids[2] = 13, ids[3] = 14;
    EXPECT_EQ(insert(), 0) << message();
    EXPECT_EQ(scalar("select count(*) from u"), 8);
    disconnect();

    // UPDATE: the rows each element changed, summed; none changed is 100.
    change("update u set dept = $1 where id = $2 or id = $2 + 10", {"depts", "ids"});
    int depts[3] = {1, 2, 3};
    int keys[3] = {1, 2, 99};
    EXPECT_EQ(runChange(2,
                        [&] {
                            sqlasetv(1, 0, 496, 3, &depts, NULL, NULL);
                            sqlasetv(1, 1, 496, 3, &keys, NULL, NULL);
                        }),
              0)
        << message();
    EXPECT_EQ(ca.sqlerrd[2], 4);
    EXPECT_EQ(scalar("select sum(dept) from u where id in (1, 11, 2, 12)"), 6);
    disconnect();

    // DELETE through FOR 2: the third element is not used.
    change("delete from u where id = $1", {"ids"}, "2");
    int gone[3] = {1, 2, 3};
    EXPECT_EQ(runChange(1, [&] { sqlasetv(1, 0, 496, 3, &gone, NULL, NULL); }), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 2);
    EXPECT_EQ(scalar("select count(*) from u where id < 10"), 2);
    int none[2] = {98, 99};
    EXPECT_EQ(runChange(1, [&] { sqlasetv(1, 0, 496, 2, &none, NULL, NULL); }), 100) << message();
    EXPECT_EQ(ca.sqlerrd[2], 0);
}

TEST_F(ArrayChangeTest, ForHeldInAVariableComesFirstAndBadCountsStoreNothing) {
    change("insert into u(id, name) values ($1, $2)", {"ids", "names"}, ":n");
    int ids[5] = {1, 2, 3, 4, 5};
    char names[5][4] = {"a", "b", "c", "d", "e"};
    struct Case {
        long n;
        int code;
        const char* words;
        int64_t stored;
    };
    const Case cases[] = {
        {0, sqlcodes::hostArrayMisuse, "FOR :n (0) asks for no element", 0},
        {-3, sqlcodes::hostArrayMisuse, "FOR :n (-3) asks for no element", 0},
        {6, sqlcodes::hostArrayMisuse, "FOR :n (6) asks for more elements than ids has (5)", 0},
        {3, 0, "", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        long n = c.n;
        EXPECT_EQ(runChange(3,
                            [&] {
                                sqlasetv(1, 0, 496, 8, &n, NULL, NULL);
                                sqlasetv(1, 1, 496, 5, &ids, NULL, NULL);
                                sqlasetv(1, 2, 0, 0, &names, NULL, NULL);
                            }),
                  c.code)
            << message();
        if (c.code != 0) {
            EXPECT_NE(whole().find(c.words), std::string::npos) << whole();
        }
        EXPECT_EQ(scalar("select count(*) from u"), c.stored);
    }
    EXPECT_EQ(rows(), "1:a:-,2:b:-,3:c:-");
}

TEST_F(ArrayChangeTest, AFailingElementUndoesTheWholeStatementAndIsNamed) {
    run("insert into u values (537, 'there', 0)");
    change("insert into u values ($1, $2, $3)", {"ids", "names", "depts"});
    static int ids[1000];
    static char names[1000][21];
    static int depts[1000];
    for (int i = 0; i < 1000; ++i) {
        ids[i] = i;
        std::snprintf(names[i], sizeof names[i], "name %d", i);
        depts[i] = i % 7;
    }
    EXPECT_EQ(runChange(3,
                        [&] {
                            sqlasetv(1, 0, 496, 1000, &ids, NULL, NULL);
                            sqlasetv(1, 1, 0, 0, &names, NULL, NULL);
                            sqlasetv(1, 2, 496, 1000, &depts, NULL, NULL);
                        }),
              -803)
        << message();
    EXPECT_NE(whole().find("element 537 of 1000, nothing of the statement stored"), std::string::npos) << whole();
    EXPECT_EQ(ca.sqlerrd[2], 0);
    EXPECT_EQ(scalar("select count(*) from u"), 1);
    // The transaction goes on: the next statement works.
    ids[537] = 5000;
    EXPECT_EQ(runChange(3,
                        [&] {
                            sqlasetv(1, 0, 496, 1000, &ids, NULL, NULL);
                            sqlasetv(1, 1, 0, 0, &names, NULL, NULL);
                            sqlasetv(1, 2, 496, 1000, &depts, NULL, NULL);
                        }),
              0)
        << message();
    EXPECT_EQ(ca.sqlerrd[2], 1000);
    EXPECT_EQ(scalar("select count(*) from u"), 1001);
}

TEST_F(ArrayChangeTest, BadInputArraysAreRefusedByName) {
    int ids[3] = {1, 2, 3};
    int empty[1] = {};
    short single = 0;
    short inds[3] = {};
    int one = 1;
    struct Case {
        const char* what;
        const char* forClause;
        std::function<void()> describe;
        const char* words;
    };
    const Case cases[] = {
        {"zero elements", "",
         [&] {
             vantor_sqlasetv_array(1, 0, VANTOR_HOST_GIVEN_WORD(496, 4), &empty, nullptr,
                                   VANTOR_HOST_OBJECT_WORD(sizeof(int), vantor::host::traitsOf<int>()),
                                   VANTOR_HOST_SHAPE_WORD(0, 0));
             sqlasetv(1, 1, 496, 4, &one, NULL, NULL);
         },
         "host variable ids is an array of 0 elements"},
        {"one indicator for an array", "", [&] {
             sqlasetv(1, 0, 496, 3, &ids, &single, NULL);
             sqlasetv(1, 1, 496, 4, &one, NULL, NULL);
         },
         "ids is an array with a single indicator"},
        {"indicators for a single variable", "", [&] {
             sqlasetv(1, 0, 496, 3, &ids, NULL, NULL);
             sqlasetv(1, 1, 496, 4, &one, &inds, NULL);
         },
         "dept is a single variable with an array of indicators"},
        {"FOR without arrays", "2", [&] {
             sqlasetv(1, 0, 496, 4, &one, NULL, NULL);
             sqlasetv(1, 1, 496, 4, &one, NULL, NULL);
         },
         "FOR 2 counts the elements of host arrays, and the statement gives none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        change("insert into u(id, dept) values ($1, $2)", {"ids", "dept"}, c.forClause);
        EXPECT_EQ(runChange(2, c.describe), sqlcodes::hostArrayMisuse) << message();
        EXPECT_NE(whole().find(c.words), std::string::npos) << whole();
        EXPECT_EQ(scalar("select count(*) from u"), 0);
        disconnect();
    }
}

#ifdef VANTOR_TEST_ON_POSTGRES
// On PostgreSQL an INSERT of the plain form runs as one COPY of the
// elements where its table lets COPY store what the INSERTs would, and as
// the INSERTs' pipeline elsewhere; both store the same rows and name the
// same failing element.  Which way ran shows in the rows' cmin: a COPY is
// one command, each pipelined INSERT one of its own.
class CopyInsertTest : public ArrayChangeTest {
protected:
    static constexpr int count = 150;
    // w's shape and what the table takes beside it (rules, triggers, keys).
    void makeTable(const std::string& more) {
        run("drop table if exists w; drop table if exists parent");
        run("create table parent(id integer primary key); insert into parent select generate_series(0, 999)");
        run("create table w(id integer primary key, s text, v varchar(12) not null default 'none', "
            "n numeric(10, 3), f double precision, r real, d date, b bytea)");
        if (!more.empty()) run(more);
    }
    // The INSERT into w as the services record its variables.
    void prepareInsert(const std::string& forClause = "") {
        const char* names[] = {"ids", "texts", "varying", "amounts", "ratios", "smalls", "dates", "blobs"};
        const int types[] = {496, 460, 460, 480, 480, 480, 460, 460};
        package.sections = {section(1, db::SectionKind::Modify,
                                    "insert into w (id, s, v, n, f, r, d, b) values ($1, $2, $3, $4, $5, $6, $7, $8)", 8)};
        for (size_t i = 0; i < 8; ++i)
            package.sections[0].inputs[i] = {names[i], uint16_t(types[i]), uint16_t(types[i] == 460 ? 12 : 8), false};
        package.sections[0].cursorName = forClause;
        store();
        ASSERT_EQ(connect(), 0) << message();
    }
    // The INSERT's variables, on the input descriptor.
    void describeInputs() {
        sqlasetv(1, 0, 496, count, &ids, NULL, NULL);
        sqlasetv(1, 1, 0, 0, &texts, &textInds, NULL);
        sqlasetv(1, 2, 0, 0, &varying, &varyingInds, NULL);
        sqlasetv(1, 3, 480, count, &amounts, NULL, NULL);
        sqlasetv(1, 4, 480, count, &ratios, NULL, NULL);
        sqlasetv(1, 5, 480, count, &smalls, NULL, NULL);
        sqlasetv(1, 6, 0, 0, &dates, NULL, NULL);
        sqlasetv(1, 7, 0, 0, &blobs, NULL, NULL);
    }
    // The INSERT, committed.
    int insert() {
        return runChange(8, [&] { describeInputs(); });
    }
    void fill() {
        // Texts with every character COPY escapes, and NULLs among them.
        const char* specials[] = {"a\tb", "c\nd\\e", "\r\\N", "\\.", "plain"};
        for (int i = 0; i < count; ++i) {
            ids[i] = i;
            std::snprintf(texts[i], sizeof texts[i], "%s%d", specials[i % 5], i);
            textInds[i] = i % 10 == 3 ? -1 : 0;
            std::snprintf(varying[i], sizeof varying[i], "v\t%d", i);
            varyingInds[i] = 0;
            amounts[i] = i / 8.0 - 3;
            ratios[i] = i == 7 ? -0.0 : 0.1 * i / 3;
            smalls[i] = i / 3.0;
            std::snprintf(dates[i], sizeof dates[i], "2024-%02d-%02d", i % 12 + 1, i % 28 + 1);
            const unsigned char bytes[4] = {static_cast<unsigned char>(i), 0, '\\', '\t'};
            std::memcpy(blobs[i], bytes, 4);
        }
    }
    std::string stored() {
        return text("select string_agg(concat_ws('|', id, coalesce(s, '-'), v, n, f, r, d, encode(b, 'hex')), ',' "
                    "order by id) from w");
    }
    // 1: one COPY; count: an INSERT per element.
    int64_t commands() { return scalar("select count(distinct cmin::text) from w"); }

    int ids[count];
    char texts[count][12];
    short textInds[count];
    char varying[count][12];
    short varyingInds[count];
    double amounts[count], ratios[count], smalls[count];
    char dates[count][11];
    unsigned char blobs[count][4];
};

constexpr const char* beforeTrigger =
    "create function w_before() returns trigger language plpgsql as "
    "$$ begin if new.id = 77 and new.v = 'refuse' then raise exception 'refused 77'; end if; return new; end $$; "
    "create trigger w_before before insert on w for each row execute function w_before()";

TEST_F(CopyInsertTest, TablesThatCopyStoresAlikeTakeOneCopyAndTheRestTheirInserts) {
    fill();
    struct Shape {
        const char* what;
        const char* more;
        bool copies;
    };
    const Shape shapes[] = {
        {"a plain table", "", true},
        {"a BEFORE row trigger", beforeTrigger, true},
        {"an insert rule", "create rule w_seen as on insert to w do also notify w_seen", false},
        {"a foreign key", "alter table w add foreign key (id) references parent", false},
        {"a statement trigger",
         "create function w_after() returns trigger language plpgsql as $$ begin return null; end $$; "
         "create trigger w_after after insert on w for each statement execute function w_after()",
         false},
        // Only the columns that take the values count.
        {"an identity column left out", "alter table w add column serial integer generated always as identity",
         true},
    };
    std::string first;
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.what);
        makeTable(shape.more);
        prepareInsert();
        EXPECT_EQ(insert(), 0) << message();
        EXPECT_EQ(ca.sqlerrd[2], count);
        EXPECT_EQ(commands(), shape.copies ? 1 : count);
        // Every way stores the same values: the texts as given, the
        // numbers as their parameters carry them.
        if (first.empty()) first = stored();
        EXPECT_EQ(stored(), first);
        disconnect();
    }
    EXPECT_EQ(text("select s from w where id = 1"), "c\nd\\e1");
    EXPECT_EQ(text("select encode(b, 'hex') from w where id = 5"), "05005c09");
    EXPECT_EQ(scalar("select count(*) from w where s is null"), 15);
    // A double goes as a numeric, which has no negative zero.
    EXPECT_EQ(text("select f::text from w where id = 7"), "0");

    // Fewer elements than a COPY is worth: the pipeline.
    makeTable("");
    prepareInsert("99");
    EXPECT_EQ(insert(), 0) << message();
    EXPECT_EQ(commands(), 99);
}

// A bulk load's COPYs share the catalog's answer about their table; the
// program's own change of the table in between, in the same transaction,
// is heard: an integer column takes the doubles' values rounded, as the
// INSERTs' cast stores them, where a COPY would refuse the fractions.
TEST_F(CopyInsertTest, AChangeOfTheTableBetweenTwoLoadsIsHeard) {
    fill();
    makeTable("");
    prepareInsert();
    package.sections.push_back(section(2, db::SectionKind::Definition, "alter table w alter column n type integer"));
    store();
    // The INSERT, left in the transaction.
    auto load = [&] {
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(1, 8, 1, nullptr);
        describeInputs();
        sqlacall(24, 1, 1, 0, nullptr);
        sqlastop(nullptr);
        return ca.sqlcode;
    };
    ASSERT_EQ(load(), 0) << message();
    for (int i = 0; i < count; ++i) ids[i] += count;
    ASSERT_EQ(load(), 0) << message();
    sqlastrt(programId, nullptr, &ca);
    sqlacall(24, 2, 0, 0, nullptr);
    sqlastop(nullptr);
    ASSERT_EQ(ca.sqlcode, 0) << message();
    for (int i = 0; i < count; ++i) ids[i] += count;
    EXPECT_EQ(load(), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], count);
    commit();
    EXPECT_EQ(scalar("select count(*) from w"), 3 * count);
    // Element 149's 149 / 8 - 3 = 15.625, rounded as the cast rounds.
    EXPECT_EQ(scalar("select n from w where id = 449"), 16);
}

// The COPY's condition that has the server store row by row is read
// from the clock: a program's seeded random sequence goes on as if no
// load had run.
TEST_F(CopyInsertTest, ALoadLeavesTheSessionsRandomSequenceAlone) {
    fill();
    makeTable("");
    prepareInsert();
    package.sections.push_back(section(2, db::SectionKind::Definition, "select setseed(0.25)"));
    package.sections.push_back(section(3, db::SectionKind::Query, "select random()", 0, 1));
    store();
    auto nextRandom = [&](bool load) {
        sqlastrt(programId, nullptr, &ca);
        sqlacall(24, 2, 0, 0, nullptr);
        sqlastop(nullptr);
        EXPECT_EQ(ca.sqlcode, 0) << message();
        if (load) {
            EXPECT_EQ(insert(), 0) << message();
        }
        double value = -1;
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(2, 1, 1, nullptr);
        sqlasetv(2, 0, 480, 8, &value, NULL, NULL);
        sqlacall(24, 3, 0, 2, nullptr);
        sqlastop(nullptr);
        EXPECT_EQ(ca.sqlcode, 0) << message();
        commit();
        return value;
    };
    const double alone = nextRandom(false);
    EXPECT_EQ(nextRandom(true), alone);
    EXPECT_EQ(scalar("select count(*) from w"), count);
}

TEST_F(CopyInsertTest, AFailingElementIsNamedAsByTheInserts) {
    struct Case {
        const char* what;
        const char* more;
        std::function<void()> spoil;
        int element;
    };
    const Case cases[] = {
        {"a unique violation", "", [&] { ids[137] = 20; }, 137},
        {"a unique violation, through the inserts", "create rule w_seen as on insert to w do also notify w_seen",
         [&] { ids[137] = 20; }, 137},
        {"a NULL into a NOT NULL column", "", [&] { varyingInds[141] = -1; }, 141},
        {"a value its column refuses", "", [&] { std::strcpy(dates[90], "2024-02-30"); }, 90},
        {"a text too long for its column", "alter table w alter column v type varchar(3)", [] {}, 10},
        {"a BEFORE trigger's refusal", beforeTrigger, [&] { std::strcpy(varying[77], "refuse"); }, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fill();
        c.spoil();
        makeTable(c.more);
        prepareInsert();
        EXPECT_LT(insert(), 0);
        const std::string element = "element " + std::to_string(c.element) + " of 150, nothing of the statement stored";
        EXPECT_NE(whole().find(element), std::string::npos) << whole();
        EXPECT_EQ(ca.sqlerrd[2], 0);
        EXPECT_EQ(scalar("select count(*) from w"), 0);
        // The transaction goes on, and the same statement stores the
        // elements once they are right.
        fill();
        if (std::string(c.what).find("too long") != std::string::npos) run("alter table w alter column v type text");
        EXPECT_EQ(insert(), 0) << message();
        EXPECT_EQ(scalar("select count(*) from w"), count);
        disconnect();
    }
}
#endif

}  // namespace
}  // namespace vantor::runtime::testing
