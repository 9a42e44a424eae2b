// The source pass: the generated file's header, copied lines and statement
// echoes, long and unterminated lines, files that cannot be opened, the
// unfinished statement at the end of the input, and a block comment
// carried from one file into the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "codegen/codegen.h"
#include "driver/driver.h"
#include "hostvars/hostvars.h"
#include "driver_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

// The blank after SQL counts: "EXEC SQL " matches while "EXEC SQL" does not, and a tab after EXEC
// does not stand in for a blank. Extra blanks between the words and text before EXEC are accepted.
// "EXEC MYSQL x" matches too, so SQL need not begin a word of its own.
TEST(IsSqlLine, BlanksAndLetterCaseMatter) {
    struct Case {
        const char* text;
        bool sql;
    };
    const Case cases[] = {
        {"EXEC SQL COMMIT;", true},      {"   EXEC  SQL  x", true},  {"x = 1; EXEC SQL COMMIT;", true},
        {"EXEC SQL ", true},             {"EXEC SQL", false},        {"EXEC\tSQL COMMIT;", false},
        {"exec sql commit;", false},     {"SQL EXEC x", false},      {"EXECSQL COMMIT;", false},
        {"EXEC MYSQL x", true},          {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isSqlLine(c.text), c.sql);
    }
}

class SourcePass : public DriverTest {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        useFixedClock(8 * 3600);
        precompilation.monitorFile().open("run.pre");
    }

    // The generated file without its three header lines, which are checked
    // on their own.
    static std::string body(const std::string& name) {
        std::string text = readFile(name);
        std::string header = "// \n// processed by precompiler  " + formatToday() + "  " +
                             formatTimeOfDay(8 * 3600) + "\n// \n";
        // An EXPECT, because gtest's ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_EQ(text.substr(0, header.size()), header);
        // A text shorter than the header is handed back whole: substr with a start past the end
        // would throw and bury the header failure.
        return text.size() >= header.size() ? text.substr(header.size()) : text;
    }

    std::string passOutput(const std::string& name) {
        testing::internal::CaptureStdout();
        runSourcePass(precompilation, name);
        return testing::internal::GetCapturedStdout();
    }
};

TEST_F(SourcePass, CopiesLinesAndEchoesStatements) {
    struct Case {
        const char* name;
        std::string input;
        std::string generated;
    };
    // An echoed line gets "//### " in front. The end of a statement is followed by one blank
    // without a line break, so the next copied line sits behind it: the two-line SELECT is
    // followed by " next();", and a statement that ends the file leaves a lone blank. Other lines
    // are copied unchanged, except that a missing final line break is added.
    const Case cases[] = {
        {"empty input", "", ""},
        {"ordinary lines, comments kept", "int x; // note\n/* a */ y();\n", "int x; // note\n/* a */ y();\n"},
        {"one-line statement", "   EXEC SQL COMMIT;\n", "//###    EXEC SQL COMMIT;\n "},
        {"statement over two lines", "   EXEC SQL SELECT A\n      INTO :x FROM T;\nnext();\n",
         "//###    EXEC SQL SELECT A\n//###       INTO :x FROM T;\n next();\n"},
        {"text after the semicolon stays in the echo", "EXEC SQL COMMIT; f();\n", "//### EXEC SQL COMMIT; f();\n "},
        {"nothing after the word SQL", "EXEC SQL\n", "EXEC SQL\n"},
        {"lower case", "exec sql commit;\n", "exec sql commit;\n"},
        {"a tab after EXEC", "EXEC\tSQL COMMIT;\n", "EXEC\tSQL COMMIT;\n"},
        {"statement inside a block comment", "/* begin\n EXEC SQL COMMIT;\n*/\n", "/* begin\n EXEC SQL COMMIT;\n*/\n"},
        {"statement in a line comment", "// EXEC SQL COMMIT;\n", "// EXEC SQL COMMIT;\n"},
        {"last line without line break", "a();\nb();", "a();\nb();\n"},
        {"a carriage return stays in the line", "a();\r\n", "a();\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one source name, so each run also has to replace the PROG.CPP of the
        // case before.
        writeFile("prog.sqc", c.input);
        EXPECT_EQ(passOutput("prog.sqc"), "");
        EXPECT_EQ(body("PROG.CPP"), c.generated);
        // The depth lives in the shared state and outlasts a pass, so a case that left it above 0
        // would change how the next one is read.
        EXPECT_EQ(precompilation.blockCommentDepth, 0);
    }
}

TEST_F(SourcePass, ProgressLineInTheMonitorFile) {
    writeFile("inc.sqh", "int y;\n");
    runSourcePass(precompilation, "inc.sqh");
    precompilation.monitorFile().close();
    EXPECT_EQ(readFile("run.pre"), formatTimeOfDay(8 * 3600) + " Processing INC.HPP\n");
    EXPECT_TRUE(exists("INC.HPP"));
}

TEST_F(SourcePass, LongLineIsCopiedWhole) {
    // The literal alone is 100,000 characters, so reading in pieces of a fixed size would show up
    // as a broken line. The statement after it proves that the next line still starts in the right
    // place.
    std::string longLine = "const char* s = \"" + std::string(100000, 'q') + "\"; // tail";
    writeFile("prog.sqc", longLine + "\nEXEC SQL COMMIT;\n");
    runSourcePass(precompilation, "prog.sqc");
    EXPECT_EQ(body("PROG.CPP"), longLine + "\n//### EXEC SQL COMMIT;\n ");
}

TEST_F(SourcePass, InputThatCannotBeOpened) {
    std::filesystem::create_directory("folder.sqc");
    for (const char* name : {"missing.sqc", "folder.sqc"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(passOutput(name), std::string("could not process file: ") + name + "\n");
        EXPECT_FALSE(exists(generatedFileName(name)));
    }
    precompilation.monitorFile().close();
    EXPECT_EQ(readFile("run.pre"), "");
}

TEST_F(SourcePass, GeneratedFileThatCannotBeOpened) {
    writeFile("prog.sqc", "int x;\n");
    std::filesystem::create_directory("PROG.CPP");
    EXPECT_EQ(passOutput("prog.sqc"), " could not open output file PROG.CPP\n");
    precompilation.monitorFile().close();
    EXPECT_NE(readFile("run.pre").find(" Processing PROG.CPP\n"), std::string::npos);
}

TEST_F(SourcePass, SourceFileIsNeverOverwritten) {
    const std::string source = "int x;\nEXEC SQL COMMIT;\n";
    // The name has no extension and is already in capitals, so the generated name equals the
    // source name. Opening it for output would truncate the source, hence the comparison of its
    // content afterwards.
    writeFile("PROG", source);
    EXPECT_EQ(passOutput("PROG"), " could not open output file PROG\n");
    EXPECT_EQ(readFile("PROG"), source);

}

TEST_F(SourcePass, FileLookedUpWithLetterCaseIgnored) {
    // Where file names are case-sensitive, prog.sqc does not exist as spelled and has to be
    // matched to this entry.
    writeFile("Prog.SQC", "int x;\n");
    EXPECT_EQ(passOutput("prog.sqc"), "");
    EXPECT_EQ(body("PROG.CPP"), "int x;\n");
}

TEST_F(SourcePass, InputEndingInsideAStatement) {
    writeFile("prog.sqc", "int x;\nEXEC SQL SELECT A\n  INTO :x FROM T");
    EXPECT_EQ(passOutput("prog.sqc"),
              "file prog.sqc ends inside an unfinished statement that begins on line 2\n");
    // The echo is finished as for a complete statement: the unterminated last line gets its line
    // break and the single blank follows.
    EXPECT_EQ(body("PROG.CPP"), "int x;\n//### EXEC SQL SELECT A\n//###   INTO :x FROM T\n ");
}

TEST_F(SourcePass, OpenBlockCommentCarriesIntoTheNextFile) {
    writeFile("first.sqc", "int x; /* left open\n");
    writeFile("second.sqc", "EXEC SQL COMMIT;\n*/ EXEC SQL COMMIT;\n");
    runSourcePass(precompilation, "first.sqc");
    EXPECT_EQ(precompilation.blockCommentDepth, 1);
    runSourcePass(precompilation, "second.sqc");
    EXPECT_EQ(precompilation.blockCommentDepth, 0);
    EXPECT_EQ(body("SECOND.CPP"), "EXEC SQL COMMIT;\n//### */ EXEC SQL COMMIT;\n ");
}

TEST_F(SourcePass, StatementsReachTheServicesWithTheirLastLineNumber) {
    std::string longLine(100000, 'q');
    writeFile("prog.sqc",
              longLine + "\n"
              "EXEC SQL DECLARE C CURSOR FOR\n"
              "SELECT A -- the key\n"
              "b FROM T;\n"
              "EXEC SQL COMMIT;\n"
              "EXEC SQL DELETE FROM T");
    std::filesystem::create_directory("PROG.CPP");  // the statements are compiled all the same
    passOutput("prog.sqc");
    const std::vector<scripted::CompileCall>& compiles = scripted::record().compiles;
    // ASSERT, since the checks below index the three calls. The third is the DELETE without a
    // semicolon, which is compiled although the input ends inside it.
    ASSERT_EQ(compiles.size(), 3u);
    // Each continuation line stays a word of its own.
    EXPECT_NE(compiles[0].text.find("FOR SELECT A  b FROM T"), std::string::npos) << compiles[0].text;
    EXPECT_EQ(compiles[0].lineNumber, 4u);
    EXPECT_EQ(compiles[1].lineNumber, 5u);
    EXPECT_NE(compiles[2].text.find("DELETE FROM T"), std::string::npos);
    EXPECT_EQ(compiles[2].lineNumber, 6u);
}

// What the services get for each statement: its lines read as SQL, a ';',
// ':' or comment mark inside a literal kept as part of it, comments
// dropped.  Each input line is one line of the text (preparation makes the
// line breaks outside literals blanks), so a "--" comment cannot swallow the
// next line, and a literal keeps its line breaks.
TEST_F(SourcePass, StatementsAreGatheredAsSqlReadsThem) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> compiled;  // the texts the services get
    };
    const Case cases[] = {
        {"a ';' in a literal on a line before the last", "EXEC SQL INSERT INTO t VALUES ('a;b',\n 'c');\nx();\n",
         {"INSERT INTO t VALUES ('a;b',  'c')"}},
        {"a dollar quote over many lines",
         "EXEC SQL CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN x := 1; -- :x stays\n"
         "RETURN 1; /* a */ END $body$ LANGUAGE plpgsql;\nEXEC SQL COMMIT;\n",
         {"CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN x := 1; -- :x stays\nRETURN 1; /* a */ END $body$ "
          "LANGUAGE plpgsql",
          "COMMIT"}},
        {"$$a;b$$ and $$a:b$$", "EXEC SQL SELECT $$a;b$$, $$a:b$$ INTO :x FROM t;\n",
         {"SELECT $$a;b$$, $$a:b$$ INTO :  FROM t"}},
        {"an escape literal's \\'", "EXEC SQL SELECT E'a\\';b' INTO :x FROM t;\n",
         {"SELECT E'a\\';b' INTO :  FROM t"}},
        {"comment marks in literals on a continuation line",
         "EXEC SQL SELECT a INTO :x FROM t\n WHERE k = 'a--b' OR u = 'http://x' OR c = '/*';\n",
         {"SELECT a INTO :  FROM t  WHERE k = 'a--b' OR u = 'http://x' OR c = '/*'"}},
        {"a '//' in a literal on the first line does not swallow the next statement",
         "EXEC SQL DELETE FROM t WHERE u = 'http://x';\nEXEC SQL COMMIT;\n",
         {"DELETE FROM t WHERE u = 'http://x'", "COMMIT"}},
        {"a '--' comment on the first line ends at its line end",
         "EXEC SQL DELETE FROM t -- the note\n WHERE k = 1;\n", {"DELETE FROM t   WHERE k = 1"}},
        {"comments right after EXEC SQL", "EXEC SQL /* c */ COMMIT;\nEXEC SQL -- c\nCOMMIT;\n",
         {"COMMIT", "COMMIT"}},
        {"a '//' comment outside literals still goes", "EXEC SQL SELECT a // the key\n INTO :x FROM t;\n",
         {"SELECT a   INTO :  FROM t"}},
        {"a block comment between two words leaves a blank", "EXEC SQL SELECT a/*x*/FROM t;\n",
         {"SELECT a FROM t"}},
        // The services refuse it; the statement still ends where it was meant to.
        {"a plain literal holding \\'", "EXEC SQL UPDATE t SET c = 'it\\'s;' WHERE k = 1;\nEXEC SQL COMMIT;\n",
         {"UPDATE t SET c = 'it\\'s' WHERE k = 1;", "COMMIT"}},
        {"other forms", "EXEC SQL SELECT N'a;', B'01', X'3B', U&'d;' UESCAPE '!' FROM t;\n",
         {"SELECT N'a;', B'01', X'3B', U&'d;' UESCAPE '!' FROM t"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        writeFile("prog.sqc", c.input);
        testing::internal::CaptureStderr();
        EXPECT_EQ(passOutput("prog.sqc"), "");
        testing::internal::GetCapturedStderr();
        std::vector<std::string> compiled;
        for (const scripted::CompileCall& call : scripted::record().compiles) compiled.push_back(call.text);
        EXPECT_EQ(compiled, c.compiled);
        EXPECT_EQ(precompilation.blockCommentDepth, 0);
    }
}

// The input ends inside a literal: an error at the statement's first line,
// and the statement goes to the services as it stands, to be refused.
TEST_F(SourcePass, LiteralLeftOpenAtTheEnd) {
    writeFile("prog.sqc", "int x;\nEXEC SQL SELECT $$a;\nb; INTO :x FROM t;\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(passOutput("prog.sqc"), "file prog.sqc ends inside an unfinished statement that begins on line 2\n");
    std::string diagnostics = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostics.find("prog.sqc:2: error: the file ends inside a string literal that the statement opens "
                               "and never closes"),
              std::string::npos)
        << diagnostics;
    ASSERT_EQ(scripted::record().compiles.size(), 1u);
    EXPECT_EQ(scripted::record().compiles[0].text, "SELECT $$a;\nb; INTO :x FROM t;");
}

TEST_F(SourcePass, ActiveWhileItsFileIsRead) {
    writeFile("Prog.sqc", "EXEC SQL COMMIT;\n");
    writeFile("other.sqc", "");
    // Both flags start with the opposite of the expected value, so the test fails if the callback
    // is not run.
    bool active = false, otherActive = true;
    scripted::script().compile = [&](const scripted::CompileCall&) {
        // Asked from within the compile call, while the pass is still reading. The spelling
        // differs from the pass's own in letter case and in the leading "./", yet must mean the
        // same file.
        active = sourcePassActive(precompilation, "./PROG.SQC");
        otherActive = sourcePassActive(precompilation, "other.sqc");
        return scripted::CompileAnswer{};
    };
    runSourcePass(precompilation, "prog.sqc");
    EXPECT_TRUE(active);
    EXPECT_FALSE(otherActive);
}

TEST_F(SourcePass, DeclarationsAreCopiedThenParsed) {
    buildTypeTable(precompilation);
    precompilation.setInDeclareSection(true);
    writeFile("prog.sqc", "int count; /* rows */\n/* short hidden; */\n");
    runSourcePass(precompilation, "prog.sqc");
    precompilation.setInDeclareSection(false);
    EXPECT_EQ(body("PROG.CPP"), "int count; /* rows */\n/* short hidden; */\n");
    ASSERT_EQ(scripted::record().hostVariables.size(), 1u);
    EXPECT_EQ(scripted::record().hostVariables[0].name, "count");
}

// Under L every line of the generated file maps, as the compiler counts
// after each directive, to the source line it came from: a copied line to
// itself, a statement's echo, generated calls and error report to the
// statement's first line, and so do the braces of the S option around the
// calls.  Without the directives the text is the one a run without L
// writes.
TEST_F(SourcePass, LineDirectivesMapEveryLineBackToTheSource) {
    const std::string folder = "we\"ird\\dir";
    std::filesystem::create_directory(folder);
    const std::string source = folder + "/prog.sqc";
    const std::string longLine = "int l = 1; // " + std::string(300, 'q');
    writeFile(source,
              "int a;\n"
              "EXEC SQL SELECT x\n"
              "  INTO :v FROM t;\n" +
                  longLine + "\n"
                  "EXEC SQL COMMIT;\n"
                  "int b;");
    auto script = [] {
        scripted::reset();
        auto& answers = scripted::script().answers;
        scripted::CompileAnswer accepted;
        accepted.tasks = {{0, 0}, {8, 21}, {10, 0}};
        answers.push_back(accepted);
        scripted::CompileAnswer rejected;
        rejected.sqlcode = -204;
        rejected.message = "no such table";
        answers.push_back(rejected);
    };
    for (bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "with S" : "without S");
        precompilation.passSettings.statementBlocks = blocks;
        precompilation.passSettings.lineDirectives = false;
        script();
        runSourcePass(precompilation, source);
        const std::string plain = body(folder + "/PROG.CPP");
        script();
        precompilation.passSettings.lineDirectives = true;
        runSourcePass(precompilation, source);
        const std::string mapped = body(folder + "/PROG.CPP");

        const std::string directive = "#line ";
        const std::string quotedPath = " \"we\\\"ird\\\\dir/prog.sqc\"";
        std::istringstream lines(mapped);
        std::string line, withoutDirectives;
        std::vector<std::pair<std::string, int>> mapping;
        int next = 0;
        while (std::getline(lines, line)) {
            if (line.rfind(directive, 0) == 0) {
                std::size_t end = line.find(' ', directive.size());
                EXPECT_EQ(line.substr(end), quotedPath);
                next = std::stoi(line.substr(directive.size(), end - directive.size()));
                continue;
            }
            withoutDirectives += line + "\n";
            mapping.emplace_back(line, next++);
        }
        EXPECT_EQ(withoutDirectives, plain);
        // The statement on lines 2-3 and the rejected one on line 5 each map
        // whole to their first line, whatever they wrote.
        int expected = 0;
        for (const auto& [text, number] : mapping) {
            SCOPED_TRACE(text);
            if (text == "int a;") expected = 1;
            else if (text.find("SELECT x") != std::string::npos) expected = 2;
            else if (text == longLine) expected = 4;
            else if (text.find("COMMIT") != std::string::npos) expected = 5;
            else if (text == "int b;") expected = 6;
            EXPECT_EQ(number, expected);
        }
        EXPECT_EQ(expected, 6);
        EXPECT_NE(plain.find("sqlacall(21"), std::string::npos);
        EXPECT_NE(plain.find("Precompiler Error: -204"), std::string::npos);
        // The accepted statement's calls stand in braces, the rejected
        // statement's report does not.
        EXPECT_EQ(plain.find("INTO :v FROM t;\n {\n     sqlastrt") != std::string::npos, blocks) << plain;
        EXPECT_EQ(plain.find("sqlastop(NULL); \n }\n" + longLine) != std::string::npos, blocks) << plain;
        EXPECT_EQ(plain.find(" }\n"), plain.rfind(" }\n"));
    }
}

// Under S the code of each executable statement stands in braces: " {"
// ends the echo's last line, " }" follows the code on a line of its own.
// A statement with no code, one the services rejected, and the texts that
// must stay at their scope (the prologue, a declare section, WHENEVER,
// DECLARE) get none.  Without S the same text, less the braces.
TEST_F(SourcePass, BlocksEncloseTheCodeOfExecutableStatementsOnly) {
    writeFile("prog.sqc",
              "EXEC SQL INCLUDE SQLCA;\n"
              "EXEC SQL BEGIN DECLARE SECTION;\n"
              "EXEC SQL WHENEVER SQLERROR GOTO f;\n"
              "EXEC SQL DECLARE c CURSOR FOR SELECT a FROM t;\n"
              "EXEC SQL CONNECT TO sample;\n"
              "EXEC SQL COMMIT;\n"
              "EXEC SQL SELECT nothing;\n"
              "EXEC SQL LOCK nothing;\n"
              "EXEC SQL DISCONNECT;\n");
    auto script = [] {
        scripted::reset();
        auto& answers = scripted::script().answers;
        auto answer = [&answers](std::vector<TaskEntry> tasks, uint16_t type, int32_t sqlcode = 0) {
            scripted::CompileAnswer a;
            a.tasks = std::move(tasks);
            a.statementType = type;
            a.sqlcode = sqlcode;
            answers.push_back(a);
        };
        answer({{2, 10}}, 20);
        answer({{1, 0}}, 10);
        answer({{11, 0}}, 180);  // a check the services might add to WHENEVER itself
        answer({{10, 0}}, 30);   // and a line to DECLARE
        answer({{16, 11 << 16 | 11}, {11, 0}}, 40);
        answer({{0, 0}, {8, 21}, {10, 0}}, 70);
        answer({}, 51, -204);
        answer({{7, 0}}, 51);  // a code that writes nothing
        answer({{15, 0}}, 42);
    };
    testing::internal::CaptureStderr();
    script();
    runSourcePass(precompilation, "prog.sqc");
    const std::string plain = body("PROG.CPP");
    precompilation.setInDeclareSection(false);
    precompilation.setWheneverAction(WheneverCondition::SqlError, "");
    script();
    precompilation.passSettings.statementBlocks = true;
    runSourcePass(precompilation, "prog.sqc");
    const std::string blocks = body("PROG.CPP");
    testing::internal::GetCapturedStderr();

    const std::string connect = "//### EXEC SQL CONNECT TO sample;\n {\n\n"
                                "  unsigned char dbname[]= \"sample     \";\n"
                                "     _RC = sqlestrd(dbname, 'S',&sqlca);\n"
                                "      if (sqlca.sqlcode < 0) { \n"
                                "        goto f;\n"
                                "    }\n"
                                " }\n";
    EXPECT_NE(blocks.find(connect), std::string::npos) << blocks;
    EXPECT_NE(blocks.find("//### EXEC SQL COMMIT;\n {\n     sqlastrt(&sqla_program_id,NULL,&sqlca); \n"
                          "     sqlacall(21, 0, 0, 0,NULL); \n     sqlastop(NULL); \n }\n"),
              std::string::npos)
        << blocks;
    EXPECT_NE(blocks.find("//### EXEC SQL DISCONNECT;\n {\n    _RC = sqlestpd(&sqlca);  \n }\n"), std::string::npos)
        << blocks;
    // Three blocks, and nothing else differs.
    std::string unblocked = blocks;
    int braces = 0;
    for (std::size_t at; (at = unblocked.find("\n {\n")) != std::string::npos; ++braces) unblocked.replace(at, 4, "\n ");
    for (std::size_t at; (at = unblocked.find("\n }\n")) != std::string::npos;) unblocked.replace(at, 4, "\n");
    EXPECT_EQ(braces, 3);
    EXPECT_EQ(unblocked, plain);
}

TEST_F(SourcePass, NoPassIsActiveOutsideOne) {
    writeFile("prog.sqc", "");
    // The pass has returned by the time of the checks, so a file that was just read counts no more
    // than one that was never there.
    runSourcePass(precompilation, "prog.sqc");
    EXPECT_FALSE(sourcePassActive(precompilation, "prog.sqc"));
    EXPECT_FALSE(sourcePassActive(precompilation, "missing.sqc"));
}

}  // namespace
