// The report for a statement the services reject, byte for byte, in the
// generated text and in the monitor file.
#include "compile_fixture.h"

#include <filesystem>
#include <fstream>
#include <iterator>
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
        // Positions the scripted services put in the token entries. When the list is empty, the
        // positions found while preparing the statement stay.
        std::vector<uint32_t> uses;
        std::string report;
    };
    // The first row shows that the report prints what the token array holds after the call: :x
    // stands at 15 in the prepared text, but the scripted 2 is printed. The last row scripts no
    // position, so the real one appears: "DELETE FROM t WHERE a = " is 24 characters long and its
    // colon is number 25.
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
        // Each case expects its variable to get ID 1 and the monitor file to hold its own report
        // alone, so nothing may carry over from the case before.
        restart();
        scripted::CompileAnswer answer;
        answer.sqlcode = c.sqlcode;
        answer.message = c.message;
        answer.uses = c.uses;
        scripted::script().answers.push_back(answer);
        // When fetching the message fails, the text "lost" must not appear; the report keeps an
        // empty line in its place.
        scripted::script().messageFails = c.messageFails;
        EXPECT_EQ(compile(c.statement, c.line), c.report);
        EXPECT_EQ(monitor->text(), c.report);
        EXPECT_EQ(scripted::record().lastBufferSize, 255);
        EXPECT_EQ(scripted::record().lastLineWidth, 60);
        EXPECT_EQ(scripted::record().lastMessageFile, "sqlzk001.mo");
    }
}

// The scripted entry has ID 9 and use 0, while the statement has no references and so registers
// nothing. The report still gets a line for the entry, built from a placeholder.
TEST_F(ErrorReport, ShowsAPlaceholderForAnIdTheRegistryLacks) {
    scripted::CompileAnswer answer;
    answer.sqlcode = -1;
    answer.tokens = std::vector<TokenEntry>{{9, 0}};
    scripted::script().answers.push_back(answer);
    std::string report = reportHead + "-1At source line: 5\n\n" + variablesHead +
                         "\nToken Array  used: 1\n0  Name: Unknown - error  Len: 0  Type: 0  ID: 9\n\n";
    EXPECT_EQ(compile("EXEC SQL COMMIT;", 5), report);
    // Each report looks the ID up and misses: the ID lies beyond the
    // registry both times, so each lookup leaves its text in the monitor
    // file, the second one in the middle of the monitor's own report.
    const std::string missing = "Internal error in program; Variable ID 9Does not exist \nAll registered host variables \n ";
    const std::string placeholder = "Name: Unknown - error  Len: 0  Type: 0  ID: 9\n";
    // The report is cut where its entry line begins, because the monitor's own lookup writes
    // there. The list of registered variables is empty at the first miss and shows the placeholder
    // at the second, which is why only the second text is followed by that line.
    std::size_t entries = report.find("0  Name:");
    EXPECT_EQ(monitor->text(), missing + report.substr(0, entries) + missing + placeholder + report.substr(entries));
}

// A positive code such as 100 counts as accepted: no message is fetched and neither output gets a
// report.
TEST_F(ErrorReport, IsNotWrittenForAnAcceptedStatement) {
    scripted::CompileAnswer warned;
    warned.sqlcode = 100;
    scripted::script().answers.push_back(warned);
    EXPECT_EQ(compile("EXEC SQL SELECT a INTO :x FROM t;").find("Precompiler Error"), std::string::npos);
    EXPECT_EQ(monitor->text(), "");
    EXPECT_EQ(scripted::record().messageCalls, 0);
}

// Through a whole source pass: the report follows the statement's echo in
// the generated file and stands after the progress line in the monitor file.
TEST_F(ErrorReport, FollowsTheEchoOfTheRejectedStatement) {
    // The pass is given a bare file name and its output is read back by a bare name, so both
    // depend on the current folder. The old folder is saved by the member initializer, before the
    // constructor body changes it, and the destructor restores it even when an ASSERT leaves the
    // test early.
    struct InFolder {
        std::filesystem::path previous = std::filesystem::current_path();
        explicit InFolder(const std::filesystem::path& folder) { std::filesystem::current_path(folder); }
        ~InFolder() { std::filesystem::current_path(previous); }
    } inFolder(monitor->directory());
    {
        // The inner block closes the stream, so the text is on disk before the pass opens the
        // file.
        std::ofstream source("prog.sqc");
        source << "int main() {\n   EXEC SQL SELECT a\n      INTO :x FROM T;\n}\n";
    }
    scripted::CompileAnswer answer;
    answer.sqlcode = -204;
    answer.message = "SQL0204N  \"T\" is an undefined name.";
    scripted::script().answers.push_back(answer);
    runSourcePass(run, "prog.sqc");

    std::string report = reportHead + "-204At source line: 3\nSQL0204N  \"T\" is an undefined name.\n" +
                         variablesHead + "\nToken Array  used: 1\n" +
                         "24  Name: x  Len: 0  Type: 0 Unknown variable - should be SQLDA ID: 1\n\n";
    std::ifstream generatedFile("PROG.CPP");
    std::string generated((std::istreambuf_iterator<char>(generatedFile)), std::istreambuf_iterator<char>());
    std::string body = "int main() {\n//###    EXEC SQL SELECT a\n//###       INTO :x FROM T;\n " + report + "}\n";
    // Only the tail is compared, since other text may come before it. The size check must come
    // first: the subtraction is unsigned and would wrap on a shorter text, making substr throw.
    ASSERT_GE(generated.size(), body.size());
    EXPECT_EQ(generated.substr(generated.size() - body.size()), body);

    std::string monitored = monitor->text();
    ASSERT_GE(monitored.size(), report.size());
    EXPECT_EQ(monitored.substr(monitored.size() - report.size()), report);
    EXPECT_NE(monitored.find(" Processing PROG.CPP\n"), std::string::npos);
}

}  // namespace
