// The work areas: their start-up state, that a second start-up reuses them
// instead of making new ones, and that a new precompilation starts clean.
#include "compile_fixture.h"

namespace {

using CompileAreas = CompileTest;

// Counters, an entry and an area byte are dirtied before the second start-up, so equal pointers
// together with default values show that the same storage was reset in place.
TEST_F(CompileAreas, StartUpStateIsReusedBySecondStart) {
    TaskArray* tasks = run.taskArray();
    TokenArray* tokens = run.tokenArray();
    unsigned char* area = run.compileArea2();
    run.taskArray()->used = 3;
    // Index 299 is the last of the 300 entries, so reading 0 there afterwards shows that the reset
    // reaches the end of the array.
    run.tokenArray()->entries()[299].id = 9;
    *run.compileArea1() = 0;

    createCompileAreas(run);
    EXPECT_EQ(run.taskArray(), tasks);
    EXPECT_EQ(run.tokenArray(), tokens);
    EXPECT_EQ(run.compileArea2(), area);
    EXPECT_EQ(run.taskArray()->allocated, 500u);
    EXPECT_EQ(run.taskArray()->used, 0u);
    EXPECT_EQ(run.tokenArray()->allocated, 300u);
    EXPECT_EQ(run.tokenArray()->entries()[299].id, 0u);
    EXPECT_EQ(*run.compileArea1(), 0x80);
    EXPECT_EQ(*run.compileArea2(), 0x80);
    EXPECT_EQ(*run.compileArea3(), 0x80);
    EXPECT_EQ(run.referenceDelimiters(), ":, ()=");
}

TEST_F(CompileAreas, ANewPrecompilationStartsClean) {
    scripted::CompileAnswer section4;
    section4.sectionNumber = 4;
    scripted::script().answers.push_back(section4);
    compile("EXEC SQL COMMIT");
    ASSERT_EQ(run.sectionNumber(), 4);
    sqlca.sqlcode = -1;
    // The new object starts with section 0 and no task array while run still holds section 4. The
    // sqlca is global, so constructing a Precompilation also has to clear the -1 left there.
    Precompilation next;
    EXPECT_EQ(next.taskArray(), nullptr);
    EXPECT_EQ(next.sectionNumber(), 0);
    EXPECT_EQ(sqlca.sqlcode, 0);
    EXPECT_EQ(next.programId()[39], 0);
}

}  // namespace
