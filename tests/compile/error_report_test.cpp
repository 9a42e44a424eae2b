// The report for a statement the services reject, byte for byte, in the
// generated text and in the monitor file.
#include "compile_fixture.h"

#include <optional>
#include <vector>

namespace {

using ErrorReport = CompileTest;

const std::string reportHead = "\n* * * * Precompiler Error: ";
const std::string variablesHead = "Variables used: \n* * * * * * All Variables * * * * *";

TEST_F(ErrorReport, IsWrittenIntoBothOutputs) {
    struct Case {
        const char* title;
        const char* statement;
        int line;
        int32_t sqlcode;
        const char* message;
        bool messageFails;
        std::vector<uint32_t> uses;
        std::string report;
    };
    const Case cases[] = {
        {"one reference", "EXEC SQL SELECT a INTO :x FROM T;", 12, -204,
         "SQL0204N  \"T\" is an undefined name.", false, {2},
         reportHead + "-204At source line: 12\nSQL0204N  \"T\" is an undefined name.\n" +
             variablesHead + "\nToken Array  used: 1\n" +
             "2  Name: x  Len: 0  Type: 0 Unknown variable - should be SQLDA ID: 1\n\n"},
        {"no reference", "EXEC SQL COMMIT WORK NOW;", 3, -104, "SQL0104N  Bad.", false, {},
         reportHead + "-104At source line: 3\nSQL0104N  Bad.\n" + variablesHead +
             "\nToken Array  used: 0\n"},
        {"no message text", "EXEC SQL DELETE FROM t WHERE a = :a;", 1, -1, "lost", true, {},
         reportHead + "-1At source line: 1\n\n" + variablesHead + "\nToken Array  used: 1\n" +
             "25  Name: a  Len: 0  Type: 0 Unknown variable - should be SQLDA ID: 1\n\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetUp();
        scripted::CompileAnswer answer;
        answer.sqlcode = c.sqlcode;
        answer.message = c.message;
        answer.uses = c.uses;
        scripted::script().answers.push_back(answer);
        scripted::script().messageFails = c.messageFails;
        EXPECT_EQ(compile(c.statement, c.line), c.report);
        EXPECT_EQ(monitor->text(), c.report);
        EXPECT_EQ(scripted::record().lastBufferSize, 255);
        EXPECT_EQ(scripted::record().lastLineWidth, 60);
        EXPECT_EQ(scripted::record().lastMessageFile, "sqlzk001.mo");
    }
}

TEST_F(ErrorReport, ShowsAPlaceholderForAnIdTheRegistryLacks) {
    scripted::CompileAnswer answer;
    answer.sqlcode = -1;
    answer.tokens = std::vector<TokenEntry>{{9, 0}};
    scripted::script().answers.push_back(answer);
    std::string report = reportHead + "-1At source line: 5\n\n" + variablesHead +
                         "\nToken Array  used: 1\n0  Name: Unknown - error  Len: 0  Type: 0  ID: 9\n\n";
    EXPECT_EQ(compile("EXEC SQL COMMIT;", 5), report);
    // The failed lookup of the first report leaves its text in the monitor
    // file first; the second report finds the placeholder.
    EXPECT_EQ(monitor->text(),
              "Internal error in program; Variable ID 9Does not exist \nAll registered host variables \n " +
                  report);
}

TEST_F(ErrorReport, IsNotWrittenForAnAcceptedStatement) {
    scripted::CompileAnswer warned;
    warned.sqlcode = 100;
    scripted::script().answers.push_back(warned);
    EXPECT_EQ(compile("EXEC SQL SELECT a INTO :x FROM t;").find("Precompiler Error"), std::string::npos);
    EXPECT_EQ(monitor->text(), "");
    EXPECT_EQ(scripted::record().messageCalls, 0);
}

}  // namespace
