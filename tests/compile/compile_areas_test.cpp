// The work areas: their start-up state, and that a second start-up or a
// reset reuses them instead of making new ones.
#include "compile_fixture.h"

namespace {

using CompileAreas = CompileTest;

TEST_F(CompileAreas, StartUpStateIsReusedBySecondStartAndReset) {
    TaskArray* tasks = taskArray;
    TokenArray* tokens = tokenArray;
    unsigned char* area = compileArea2;
    taskArray->used = 3;
    tokenArray->entries()[299].id = 9;
    *compileArea1 = 0;
    sectionNumber = 4;
    sqlca.sqlcode = -1;

    for (auto restart : {createCompileAreas, resetCompileState}) {
        restart();
        EXPECT_EQ(taskArray, tasks);
        EXPECT_EQ(tokenArray, tokens);
        EXPECT_EQ(compileArea2, area);
        EXPECT_EQ(taskArray->allocated, 500u);
        EXPECT_EQ(taskArray->used, 0u);
        EXPECT_EQ(tokenArray->allocated, 300u);
        EXPECT_EQ(tokenArray->entries()[299].id, 0u);
        EXPECT_EQ(*compileArea1, 0x80);
        EXPECT_EQ(*compileArea2, 0x80);
        EXPECT_EQ(*compileArea3, 0x80);
        EXPECT_EQ(referenceDelimiters, ":, ()=");
    }
    EXPECT_EQ(sectionNumber, 0);
    EXPECT_EQ(sqlca.sqlcode, 0);
}

}  // namespace
