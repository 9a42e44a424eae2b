// The walk over a statement's tasks: the one-line calls, the codes it
// passes over, the declare-section switch, the SQLDA ids of the call line
// and the WHENEVER actions that statements set.
#include "codegen_fixture.h"

namespace {

using TaskWalk = CodegenTest;

TEST_F(TaskWalk, WritesTheCallsOfASelectInto) {
    declareVariable(run, "x", "int");
    run.setWheneverAction(WheneverCondition::SqlError, "fail");
    std::string generated =
        generate("EXEC SQL SELECT c INTO :x FROM t;",
                 answer({{0, 0}, {4, 1}, {8, 24}, {10, 0}, {11, 0}}, {2}, 1));
    EXPECT_EQ(generated,
              "     sqlastrt(&sqla_program_id,NULL,&sqlca); \n"
              "     _RC = sqlaaloc(1, 1,1,NULL);// allocate an sqlda \n"
              "      sqlasetv(1,0 ,496,4,&x,NULL,NULL); // set host variable with no null indicator \n"
              "     sqlacall(24, 1, 0, 1,NULL); \n"
              "     sqlastop(NULL); \n"
              "      if (sqlca.sqlcode < 0) { \n"
              "        goto fail;\n"
              "    }\n");
}

TEST_F(TaskWalk, WritesTheOneLineCallsAndPassesOverUnknownCodes) {
    struct Case {
        std::vector<TaskEntry> tasks;
        std::string expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{0, 0}}, startLine},
        {{{10, 0}}, stopLine},
        {{{15, 0}}, "    _RC = sqlestpd(&sqlca);  \n"},
        // The value of the call line is unsigned 32-bit.
        {{{8, 4294967295u}}, "     sqlacall(4294967295, 0, 0, 0,NULL); \n"},
        // Codes without a meaning here write nothing and do not end the walk.
        {{{6, 1}, {0, 0}, {7, 2}, {9, 3}, {18, 4}, {4000000000u, 5}, {10, 0}}, startLine + stopLine},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(walk(c.tasks), c.expected);
    }
}

TEST_F(TaskWalk, DeclareSectionTaskOpensOnlyForValueZero) {
    struct Case {
        bool before;
        uint32_t value;
        bool after;
    };
    const Case cases[] = {{false, 0, true}, {true, 0, true}, {true, 1, false},
                          {false, 1, false}, {true, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.before << " " << c.value);
        run.setInDeclareSection(c.before);
        EXPECT_EQ(walk({{1, c.value}}), "");
        EXPECT_EQ(run.inDeclareSection(), c.after);
    }
}

TEST_F(TaskWalk, IncludeTaskWritesThePrologueOnlyForValueTen) {
    std::string prologue = walk({{2, 10}});
    EXPECT_EQ(prologue.rfind("#include <sqlda.h>   // sqlda structure \n", 0), 0u);
    EXPECT_NE(prologue.find("sqla_program_id[40]"), std::string::npos);
    EXPECT_EQ(walk({{2, 0}}), "#include <sqlda.h>\n");
    EXPECT_EQ(walk({{2, 11}}), "#include <sqlda.h>\n");
}

TEST_F(TaskWalk, CallLineNamesOnlyTheIdsOfItsOwnStatement) {
    declareVariable(run, "a", "int");
    // Two input allocations: the call line shows the later one; then an
    // output allocation takes the next id.
    EXPECT_EQ(walk({{3, 1}, {3, 1}, {4, 1}, {8, 24}}, " ", 2),
              "     _RC = sqlaaloc(1, 1,2,NULL);// allocate an sqlda \n"
              "     _RC = sqlaaloc(2, 1,2,NULL);// allocate an sqlda \n"
              "     _RC = sqlaaloc(3, 1,2,NULL);// allocate an sqlda \n"
              "     sqlacall(24, 2, 2, 3,NULL); \n");
    // The ids start from 0 again for the next statement.
    EXPECT_EQ(walk({{8, 21}}, " ", 5), "     sqlacall(21, 5, 0, 0,NULL); \n");
    EXPECT_EQ(run.nextSqldaId(), 4);
}

TEST_F(TaskWalk, WheneverStatementsSetTheirActionFromTheLastWord) {
    // The check in the statement's own list still uses the earlier action.
    run.setWheneverAction(WheneverCondition::SqlError, "before");
    EXPECT_EQ(generate("EXEC SQL WHENEVER SQLERROR GOTO after;", answer({{11, 0}}, {}, 0, 180)),
              "      if (sqlca.sqlcode < 0) { \n        goto before;\n    }\n");
    EXPECT_EQ(run.sqlErrorAction(), "after");

    EXPECT_EQ(generate("EXEC SQL WHENEVER NOT FOUND CONTINUE;", answer({}, {}, 0, 170)), "");
    EXPECT_EQ(run.notFoundAction(), "CONTINUE");
    EXPECT_EQ(generate("EXEC SQL WHENEVER SQLWARNING DO report(1);", answer({}, {}, 0, 190)), "");
    EXPECT_EQ(run.sqlWarningAction(), "report(1)");
    // A label written with a colon is a reference to statement preparation,
    // which blanks the name: the action is the colon alone.
    generate("EXEC SQL WHENEVER SQLERROR GOTO :fail;", answer({}, {}, 0, 180));
    EXPECT_EQ(run.sqlErrorAction(), ":");

    // A text without a word gives the empty action; other types change none.
    walk({}, " \t ", 0, 190);
    EXPECT_EQ(run.sqlWarningAction(), "");
    walk({}, "WHENEVER SQLERROR GOTO x ", 0, 181);
    EXPECT_EQ(run.sqlErrorAction(), ":");
    EXPECT_EQ(run.notFoundAction(), "CONTINUE");
}

TEST_F(TaskWalk, WalksNoFurtherThanTheArrayHolds) {
    // A count past the array's room, as a faulty service could leave it.
    TaskArray* tasks = makeServiceArray<TaskArray>(taskArrayEntries);
    for (uint32_t i = 0; i < taskArrayEntries; ++i) tasks->entries()[i] = {10, 0};
    tasks->used = 600;
    TokenArray* tokens = makeServiceArray<TokenArray>(tokenArrayEntries);
    tokens->used = 100000;  // copied at the start of every walk
    std::ostringstream out;
    writeStatementCode(run, StatementWalk(*tasks, *tokens, 0, " ", 0), out);
    freeServiceArray(tasks);
    freeServiceArray(tokens);
    std::string text = out.str();
    size_t lines = 0;
    for (size_t at = text.find(stopLine); at != std::string::npos; at = text.find(stopLine, at + 1)) ++lines;
    EXPECT_EQ(lines, taskArrayEntries);
}

}  // namespace
