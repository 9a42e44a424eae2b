// Statement preparation: the text, length and token entries the services
// receive, the qualifiers left on the registry's records, and the limits of
// the token array and of the 16-bit text length.
#include "compile_fixture.h"

#include <utility>
#include <vector>

namespace {

using Statement = CompileTest;

// The qualifier keeps its operator, so qualifier and name joined give the reference as written:
// "p->" and "q", or "*" and "r". Only the first dot splits, so a.b.c becomes "a." and "b.c".
struct Reference {
    std::string qualifier;
    std::string name;
};

TEST_F(Statement, PreparesTheTextTheServicesCompile) {
    struct Case {
        const char* statement;
        std::string received;  // the characters sqlacmpl was given
        // Positions of the colons in the received text, counted from 1.
        std::vector<uint32_t> uses;
        std::vector<Reference> references;
    };
    // Preparation keeps the colon and overwrites the name with blanks, so later positions do not
    // shift. In the first row ":x" becomes a colon and one blank at 15, and ":y.z" a colon and
    // three blanks at 35. The first two words and the closing semicolon are dropped, while leading
    // blanks stay and count.
    const Case cases[] = {
        {"EXEC SQL SELECT a INTO :x FROM t WHERE b = :y.z;",
         "SELECT a INTO :  FROM t WHERE b = :   ", {15, 35}, {{"", "x"}, {"y.", "z"}}},
        {"   EXEC SQL FETCH c INTO :p->q, :*r, :a.b.c :ind;",
         "   FETCH c INTO :    , :  , :      :   ", {17, 24, 29, 36},
         {{"p->", "q"}, {"*", "r"}, {"a.", "b.c"}, {"", "ind"}}},
        {"EXEC SQL COMMIT;", "COMMIT", {}, {}},
        {"EXEC\nSQL\tCOMMIT;", "COMMIT", {}, {}},
        {"EXEC SQL SELECT a\n\tINTO :x\tFROM t;", "SELECT a  INTO :  FROM t", {16}, {{"", "x"}}},
        // A ':' followed by a delimiter names the empty name and blanks nothing;
        // brackets belong to the name.
        {"EXEC SQL VALUES (:, ::x, :a[1]);", "VALUES (:, :: , :    )", {9, 12, 13, 17},
         {{"", ""}, {"", ""}, {"", "x"}, {"", "a[1]"}}},
        // Two words leave nothing to compile.
        {"EXEC SQL;", "", {}, {}},
        {"  EXEC SQL ;", "", {}, {}},
        {"EXEC", "", {}, {}},
        {"", "", {}, {}},
        // Inside string literals ';' and ':' are text.
        {"EXEC SQL SELECT a FROM t WHERE s = 'a;b' AND u = :v;",
         "SELECT a FROM t WHERE s = 'a;b' AND u = : ", {41}, {{"", "v"}}},
        {"EXEC SQL UPDATE t SET c = 'it''s 12:30;' WHERE k = :k;",
         "UPDATE t SET c = 'it''s 12:30;' WHERE k = : ", {43}, {{"", "k"}}},
        {"EXEC SQL INSERT INTO t VALUES (':', '''', :x);",
         "INSERT INTO t VALUES (':', '''', : )", {34}, {{"", "x"}}},
        // Double quotes delimit identifiers, not literals.
        {"EXEC SQL SELECT \"it's\" INTO :x FROM t;", "SELECT \"it's\" INTO :  FROM t", {20},
         {{"", "x"}}},
        {"EXEC SQL SELECT \"a:b;\" FROM t;", "SELECT \"a:   FROM t", {10}, {{"", "b\""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        restart();
        compile(c.statement, 3);
        // The services are called exactly once for every row, even when the text left to compile
        // is empty.
        ASSERT_EQ(scripted::record().compiles.size(), 1u);
        const scripted::CompileCall& call = lastCompile();
        EXPECT_EQ(call.text, c.received);
        EXPECT_EQ(call.textLength, c.received.size());
        ASSERT_EQ(call.tokens.size(), c.uses.size());
        for (size_t i = 0; i < c.uses.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(call.tokens[i].use, c.uses[i]);
            const Variable& variable = findVariableById(run, int32_t(call.tokens[i].id));
            EXPECT_EQ(variable.name, c.references[i].name);
            // A record holds one qualifier only, so this check works because no row uses the same
            // name with two different qualifiers.
            EXPECT_EQ(variable.qualifier, c.references[i].qualifier);
        }
    }
}

// The line number and the start-up sizes reach the services unchanged, and the section number they
// answer with is stored in the precompilation.
TEST_F(Statement, PassesLineAreasAndArraysAndTakesTheSectionNumber) {
    scripted::CompileAnswer answer;
    answer.sectionNumber = 7;
    scripted::script().answers.push_back(answer);
    compile("EXEC SQL COMMIT;", 42);
    const scripted::CompileCall& call = lastCompile();
    EXPECT_EQ(call.lineNumber, 42u);
    EXPECT_EQ(call.areas, (std::array<unsigned char, 3>{0x80, 0x80, 0x80}));
    EXPECT_EQ(call.tasksAllocated, 500u);
    EXPECT_EQ(call.tokensAllocated, 300u);
    EXPECT_EQ(run.sectionNumber(), 7);
}

// Both references resolve to the declared record with ID 1, so the second qualifier replaces "s."
// with "t->". A later reference without a qualifier clears it, so a qualifier has to be read
// before the next reference to the same name is resolved.
TEST_F(Statement, SetsTheLatestQualifierOnTheSharedRecord) {
    Variable& declared = declareVariable(run, "x", "int");
    compile("EXEC SQL SELECT a, b INTO :s.x, :t->x FROM t;");
    const scripted::CompileCall& call = lastCompile();
    ASSERT_EQ(call.tokens.size(), 2u);
    EXPECT_EQ(call.tokens[0].id, 1u);
    EXPECT_EQ(call.tokens[1].id, 1u);
    EXPECT_EQ(declared.qualifier, "t->");
    compile("EXEC SQL SELECT a INTO :x FROM t;");
    EXPECT_EQ(declared.qualifier, "");
    EXPECT_EQ(run.variableRegistry().size(), 1u);
}

// The 310 distinct names exceed the 300 entries. References v0 to v299 are entered and registered;
// the other ten get no entry, no blanks and no registry record.
TEST_F(Statement, EntersNoMoreReferencesThanTheTokenArrayHolds) {
    std::string statement = "EXEC SQL SELECT a FROM t WHERE k IN (";
    for (int i = 0; i < 310; ++i) statement += (i ? ", :v" : ":v") + std::to_string(i);
    statement += ");";
    compile(statement);
    const scripted::CompileCall& call = lastCompile();
    ASSERT_EQ(call.tokens.size(), 300u);
    EXPECT_EQ(run.tokenArray()->used, 300u);
    // The stored position counts from 1 and substr from 0, hence the minus one. The five
    // characters are the colon and the four blanks that replace v299.
    EXPECT_EQ(call.text.substr(call.tokens[299].use - 1, 5), ":    ");  // :v299 blanked
    EXPECT_NE(call.text.find(", :v300, :v301"), std::string::npos);    // the rest untouched
    EXPECT_EQ(run.variableRegistry().size(), 300u);
    EXPECT_EQ(findVariableById(run, int32_t(call.tokens[299].id)).name, "v299");
}

TEST_F(Statement, HandsAStatementTooLongForItsLengthOverAsARejectableText) {
    // "SELECT " and the padding make the prepared text exactly `length` long.
    auto statementOf = [](size_t length) {
        // "SELECT " takes 7 characters and the semicolon is not part of the prepared text, so
        // length - 7 letters fill it exactly. The length must be at least 7, or the unsigned
        // subtraction wraps.
        return "EXEC SQL SELECT " + std::string(length - 7, 'x') + ";";
    };
    // 65535 is the largest value a 16-bit length can hold, so this text still goes over whole.
    compile(statementOf(65535));
    EXPECT_EQ(lastCompile().textLength, 65535);
    EXPECT_EQ(lastCompile().text.size(), 65535u);

    scripted::CompileAnswer rejected;
    rejected.sqlcode = -104;
    scripted::script().answers.push_back(rejected);
    // One character more would wrap a 16-bit length to 0. A fixed text of 46 characters is sent in
    // its place, which the services can reject in the usual way. The reference :h still has its
    // token entry although the text sent no longer contains it.
    std::string generated = compile(statementOf(65536) + " :h", 9);
    EXPECT_EQ(lastCompile().text, "STATEMENT TOO LONG: MORE THAN 65535 CHARACTERS");
    EXPECT_EQ(lastCompile().textLength, 46);
    EXPECT_EQ(lastCompile().tokens.size(), 1u);
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // generated text begins with the report.
    EXPECT_EQ(generated.rfind("\n* * * * Precompiler Error: -104At source line: 9\n", 0), 0u);
}

}  // namespace
