// Host arrays described as generated code describes them, through the C++
// overloads of sqlasetv (the real type tells the elements): the bad inputs
// each give a code naming the variable, and nothing is written past an
// array.
#include "runtime_fixture.h"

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
         sqlcodes::nullWithoutIndicator, "element 1 of texts: column 1 is NULL"},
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

}  // namespace
}  // namespace vantor::runtime::testing
