// Host-variable transfer: the SQLDA allocation with one sqlasetv line per
// variable of its direction, the ids and their 16-bit wrap, the sqlasets
// line of a dynamic statement and the address texts.
#include "codegen_fixture.h"

namespace {

using HostTransfer = CodegenTest;

// Ends of a sqlasetv line, from behind the variable's address. An indicator's address takes the
// place of the first NULL, so withIndicator has one NULL fewer.
const std::string noIndicator = ",NULL,NULL); // set host variable with no null indicator \n";
const std::string withIndicator = ",NULL); // set host variable with a null indicator \n";

// Returns the text of one allocation and, through id, the number it took from the counter in run.
// value goes into the sqlaaloc line as given; it is not counted from tokens.
std::string allocation(CodeGeneration& run, uint32_t value, uint16_t section, bool input,
                       const std::vector<TokenEntry>& tokens, uint16_t* id = nullptr) {
    std::ostringstream out;
    uint16_t taken = emitSqldaAllocation(run, value, section, input, out, tokens);
    if (id != nullptr) *id = taken;
    return out.str();
}

// A token entry is a variable id and its use: 2 is an output without an indicator, 3 an output
// whose indicator is the entry after it. So {2, 3}, {3, 9} give one line, and three entries fill
// only the indexes 0 and 1.
TEST_F(HostTransfer, OutputSqldaNamesItsVariablesAndIndicators) {
    declareVariable(run, "x", "int");
    run.setInDeclareSection(true);
    parseDeclaration(run, "char name[21];");
    parseDeclaration(run, "short ni;");
    run.setNextSqldaId(5);
    uint16_t id = 0;
    EXPECT_EQ(allocation(run, 2, 3, false, {{1, 2}, {2, 3}, {3, 9}}, &id),
              "     _RC = sqlaaloc(5, 2,3,NULL);// allocate an sqlda \n"
              "      sqlasetv(5,0 ,496,4,&x" + noIndicator +
              "      sqlasetv(5,1 ,460,21,&name,&ni" + withIndicator);
    EXPECT_EQ(id, 5);
    EXPECT_EQ(run.nextSqldaId(), 6);
}

TEST_F(HostTransfer, EachDirectionTakesOnlyItsUsesAndCountsItsOwnIndex) {
    // Ids follow the order of declaration, so a to f are 1 to 6, the first numbers of the entries
    // below.
    for (const char* name : {"a", "b", "c", "d", "e", "f"}) declareVariable(run, name, "short");
    // a in, b in with indicator c, d out, e out with indicator f, and an
    // entry with a use no direction takes.
    const std::vector<TokenEntry> tokens = {{1, 0}, {4, 2}, {2, 1}, {3, 9}, {5, 3}, {6, 9}, {1, 7}};
    EXPECT_EQ(allocation(run, 2, 4, true, tokens),
              "     _RC = sqlaaloc(1, 2,4,NULL);// allocate an sqlda \n"
              "      sqlasetv(1,0 ,500,2,&a" + noIndicator +
              "      sqlasetv(1,1 ,500,2,&b,&c" + withIndicator);
    EXPECT_EQ(allocation(run, 2, 4, false, tokens),
              "     _RC = sqlaaloc(2, 2,4,NULL);// allocate an sqlda \n"
              "      sqlasetv(2,0 ,500,2,&d" + noIndicator +
              "      sqlasetv(2,1 ,500,2,&e,&f" + withIndicator);
    // An empty list still writes the allocation and uses up an id.
    EXPECT_EQ(allocation(run, 0, 4, true, {}), "     _RC = sqlaaloc(3, 0,4,NULL);// allocate an sqlda \n");
}

TEST_F(HostTransfer, IndicatorUseOnTheLastEntryWritesTheLineWithoutOne) {
    declareVariable(run, "x", "int");
    // Use 1 expects the indicator in the next entry. There is none, so x is passed with NULL in
    // its place and the monitor file stays empty.
    EXPECT_EQ(allocation(run, 1, 1, true, {{1, 1}}),
              "     _RC = sqlaaloc(1, 1,1,NULL);// allocate an sqlda \n"
              "      sqlasetv(1,0 ,496,4,&x" + noIndicator);
    EXPECT_EQ(monitor->text(), "");
}

TEST_F(HostTransfer, UnknownIdIsWrittenWithThePlaceholderAndReported) {
    // Nothing is declared, so id 3 finds no variable: type and length become 0 and the line is
    // written all the same.
    EXPECT_EQ(allocation(run, 1, 1, false, {{3, 2}}),
              "     _RC = sqlaaloc(1, 1,1,NULL);// allocate an sqlda \n"
              "      sqlasetv(1,0 ,0,0,&Unknown - error" + noIndicator);
    EXPECT_NE(monitor->text().find("Variable ID 3Does not exist \n"), std::string::npos);
}

TEST_F(HostTransfer, IdsRunAcrossStatementsAndWrapAt16Bits) {
    declareVariable(run, "x", "int");
    // Task 4 allocates the SQLDA for x, and task 8 writes the call with that id as its fourth
    // argument; the third, the input id, stays 0.
    auto statement = [&] {
        return generate("EXEC SQL SELECT c INTO :x FROM t;", answer({{4, 1}, {8, 24}}, {2}, 1));
    };
    EXPECT_NE(statement().find("sqlaaloc(1, "), std::string::npos);
    EXPECT_NE(statement().find("sqlaaloc(2, "), std::string::npos);

    // From the 32768th allocation on, sqlaaloc shows the id signed and the
    // other lines unsigned.
    run.setNextSqldaId(32767);
    EXPECT_NE(statement().find("sqlacall(24, 1, 0, 32767,NULL)"), std::string::npos);
    // The same 16 bits read as signed: 32768 - 65536 = -32768.
    EXPECT_EQ(statement(),
              "     _RC = sqlaaloc(-32768, 1,1,NULL);// allocate an sqlda \n"
              "      sqlasetv(32768,0 ,496,4,&x" + noIndicator +
              "     sqlacall(24, 1, 0, 32768,NULL); \n");
    run.setNextSqldaId(65535);
    EXPECT_EQ(statement(),
              "     _RC = sqlaaloc(-1, 1,1,NULL);// allocate an sqlda \n"
              "      sqlasetv(65535,0 ,496,4,&x" + noIndicator +
              "     sqlacall(24, 1, 0, 65535,NULL); \n");
    // 65535 + 1 wraps to 0, which is then handed out like any other id.
    EXPECT_EQ(run.nextSqldaId(), 0);
    EXPECT_NE(statement().find("sqlaaloc(0, "), std::string::npos);
    // The task value is written signed.
    std::ostringstream out;
    // Id 1 follows the 0 just used. 4294967295 is 2^32 - 1, so -1 when signed, while the section
    // stays unsigned.
    emitSqldaAllocation(run, 4294967295u, 65535, true, out, {});
    EXPECT_EQ(out.str(), "     _RC = sqlaaloc(1, -1,65535,NULL);// allocate an sqlda \n");
}

TEST_F(HostTransfer, AddressTextTakesTheQualifierAndDropsTheAmpersandOfPointers) {
    struct Case {
        std::string qualifier;
        std::string name;
        int32_t isPointer;
        std::string address;
        std::string setStatement;
    };
    // strlen takes the address text without any ampersand. In the last row "&" + "&" + "y&" gives
    // &&y&, and dropping all three leaves y.
    const Case cases[] = {
        {"", "stmt", 0, "&stmt", "strlen( stmt),&stmt"},
        {"s.", "x", 0, "&s.x", "strlen( s.x),&s.x"},
        {"", "p", 1, "p", "strlen( p),p"},
        {"q->", "text", 1, "q->text", "strlen( q->text),q->text"},
        {"&", "y&", 0, "&&y&", "strlen( y),&&y&"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        restart();
        // After restart this is variable 1, the one emitSetStatement is asked for. v refers to the
        // registered entry, so the changes below reach the written line.
        Variable& v = declareVariable(run, c.name, "char");
        v.qualifier = c.qualifier;
        v.isPointer = c.isPointer;
        EXPECT_EQ(addressExpression(v), c.address);
        std::ostringstream out;
        emitSetStatement(run, 1, out);
        EXPECT_EQ(out.str(), "     _RC  = sqlasets(" + c.setStatement + ",NULL);\n");
    }
}

TEST_F(HostTransfer, DynamicStatementTaskWritesTheSetStatementLine) {
    run.setInDeclareSection(true);
    parseDeclaration(run, "char stmt[200];");
    run.setInDeclareSection(false);
    // The declared 200 does not appear: strlen measures the text when the generated program runs.
    // Without an SQLDA both ids in the call line are 0.
    EXPECT_EQ(generate("EXEC SQL EXECUTE IMMEDIATE :stmt;", answer({{0, 0}, {5, 1}, {8, 23}, {10, 0}}, {9}, 4)),
              startLine + "     _RC  = sqlasets(strlen( stmt),&stmt,NULL);\n" +
                  "     sqlacall(23, 4, 0, 0,NULL); \n" + stopLine);
}

}  // namespace
