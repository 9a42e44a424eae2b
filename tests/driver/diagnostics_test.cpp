// Diagnostics on standard error: a rejected statement at its file (an
// included file names itself) and its first line with the statement shown
// as written, a note on one of several lines that its ";" may be missing, and
// the error of a statement that ran on into the next; the warnings for
// lines read otherwise than meant; options
// that select nothing or are unknown; the note for a name left undeclared
// by a declare-section line; where a statement's code needs a block of its
// own; the summary line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/driver.h"
#include "driver_fixture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

// Runs the precompiler on small sources in the test's own folder and compares what it writes to
// standard error, along with its exit status and the save flag recorded by the scripted services.
// A test writes a source, sets how the services answer each statement and whether the access
// program counts as created, then calls diagnosticsOf. The services' script and record are shared
// state, so the table-driven tests that depend on them reset both before each run; files in the
// folder stay until the test ends.
class Diagnostics : public DriverTest {
protected:
    // Runs vprep; gives its standard error.
    static std::string diagnosticsOf(const std::vector<std::string>& arguments, int* status = nullptr) {
        // Standard output is captured only to keep it out of the test log, and its text is dropped
        // below. GoogleTest allows one capture per stream at a time, so both must be fetched
        // before the next call starts new ones.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int result = run(arguments);
        testing::internal::GetCapturedStdout();
        if (status != nullptr) *status = result;
        return testing::internal::GetCapturedStderr();
    }
};

// The services open a declare section, include a file by its quoted name
// and reject every statement that names the table NOWHERE or holds MISSING.
scripted::CompileAnswer servicesAnswer(const scripted::CompileCall& call) {
    // A statement that matches none of the tests below keeps the default answer, which the cases
    // here treat as accepted. The tests are not exclusive: a later match overwrites sqlcode and
    // message, so a text holding both NOWHERE and MISSING is answered with -312.
    scripted::CompileAnswer answer;
    if (call.text.find("BEGIN DECLARE") != std::string::npos) answer.tasks = {{1, 0}};
    if (call.text.find("END DECLARE") != std::string::npos) answer.tasks = {{1, 1}};
    if (call.text.rfind("INCLUDE '", 0) == 0) {
        // The search starts at index 9, just past the opening quote at index 8; starting at 8
        // would find that quote instead of the closing one.
        std::string::size_type close = call.text.find('\'', 9);
        // The high 16 bits hold a length and the low 16 a position counted from 1, both covering
        // the quotes. For "INCLUDE 'inc.sqh'" the closing quote is at index 16, so the length is
        // 16 - 7 = 9 and the position is 9, where the opening quote stands.
        answer.tasks = {{17, uint32_t(close - 7) << 16 | 9}};
    }
    if (call.text.find("NOWHERE") != std::string::npos) {
        answer.sqlcode = -204;
        // The message has a line break before SQLSTATE, while the expected diagnostics show a
        // blank there: the precompiler has to join the lines so that an error's message stays on
        // one line.
        answer.message = "SQL0204N NOWHERE is not a table\nSQLSTATE=42704";
    }
    if (call.text.find("MISSING") != std::string::npos) {
        answer.sqlcode = -312;
        answer.message = "SQL0312N Host variable total is not declared SQLSTATE=42618";
    }
    // Gives the same sqlcode as MISSING but names x instead of total, for the test whose source
    // uses :x.
    if (call.text.find("STAFF") != std::string::npos) {
        answer.sqlcode = -312;
        answer.message = "SQL0312N Host variable x is not declared SQLSTATE=42618";
    }
    return answer;
}

TEST_F(Diagnostics, ARejectedStatementAtItsFileAndFirstLineShownAsWritten) {
    std::filesystem::create_directory("src");
    writeFile("src/prog.sqc",
              "int main() {\n"
              "EXEC SQL INCLUDE 'inc.sqh';\n"
              "    EXEC SQL SELECT a INTO :p->q\n"
              "             FROM NOWHERE;\n"
              "}\n");
    writeFile("src/inc.sqh", "int x;\n\nEXEC SQL DELETE FROM NOWHERE WHERE b = :x;\n");
    scripted::script().compile = servicesAnswer;
    // The script decides this separately from the sqlcodes, so a test with refused statements has
    // to set it to match.
    scripted::script().accessProgramCreated = false;
    int status = 0;
    EXPECT_EQ(diagnosticsOf({"src/prog.sqc", "SAMPLE"}, &status),
              "src/inc.sqh:3: error: sqlcode -204: SQL0204N NOWHERE is not a table SQLSTATE=42704\n"
              "    EXEC SQL DELETE FROM NOWHERE WHERE b = :x;\n"
              "src/prog.sqc:3: error: sqlcode -204: SQL0204N NOWHERE is not a table SQLSTATE=42704\n"
              "        EXEC SQL SELECT a INTO :p->q\n"
              "                 FROM NOWHERE;\n"
              "src/prog.sqc:3: note: the statement was read on to line 4, where the first \";\" stands: if it was "
              "meant to end on line 3, the \";\" at the end of that line is missing\n"
              "vprep: src/prog.sqc: 2 errors, 0 warnings; access program not created\n");
    EXPECT_EQ(status, 1);
    // The reports in the generated file keep the line of the ";".
    EXPECT_NE(readFile("src/PROG.CPP").find("At source line: 4\n"), std::string::npos);
}

// A statement without its ";" runs on: into C++ lines, which the services
// refuse as SQL, or into the next statement, which is an error of its own
// whatever the services make of the text, and stores nothing.
TEST_F(Diagnostics, AStatementThatRunsOnForWantOfItsSemicolon) {
    struct Case {
        const char* name;
        std::string source;
        std::string diagnostics;  // without the summary line
        // The save flag expected from the run, which must record exactly one. It is 0 where the
        // precompiler itself finds the run-on error and 1 elsewhere, even when the services
        // refused the statement.
        uint16_t saveFlag;
    };
    const std::string ranOn = "prog.sqc:2: error: the statement's \";\" is missing: line 3, which begins with EXEC "
                              "SQL, was read as part of it; end the statement with \";\" before line 3\n";
    // The two run-on rows differ in whether the services would refuse the text, yet expect the
    // same kind of error and no sqlcode line. The accepted one also puts a tab before EXEC, two
    // blanks before SQL and COMMIT on the next line, and must still be recognised. In the last row
    // EXEC SQL stands inside a quoted string and after "--", where it does not begin a statement.
    const Case cases[] = {
        {"into C++", "int main() {\n    EXEC SQL DELETE FROM NOWHERE\n    std::printf(\"%d\\n\", n);\n}\n",
         "prog.sqc:2: error: sqlcode -204: SQL0204N NOWHERE is not a table SQLSTATE=42704\n"
         "        EXEC SQL DELETE FROM NOWHERE\n"
         "        std::printf(\"%d\\n\", n);\n"
         "prog.sqc:2: note: the statement was read on to line 3, where the first \";\" stands: if it was meant to "
         "end on line 2, the \";\" at the end of that line is missing\n",
         1},
        {"refused on one line: no note", "int x;\nEXEC SQL DELETE FROM NOWHERE;\n",
         "prog.sqc:2: error: sqlcode -204: SQL0204N NOWHERE is not a table SQLSTATE=42704\n"
         "    EXEC SQL DELETE FROM NOWHERE;\n",
         1},
        {"into the next statement, refused", "int x;\nEXEC SQL DELETE FROM NOWHERE\n  EXEC SQL COMMIT;\n",
         ranOn + "    EXEC SQL DELETE FROM NOWHERE\n      EXEC SQL COMMIT;\n", 0},
        {"into the next statement, accepted", "int x;\nEXEC SQL DELETE FROM T\n\tEXEC  SQL\n COMMIT;\n",
         ranOn + "    EXEC SQL DELETE FROM T\n    \tEXEC  SQL\n     COMMIT;\n", 0},
        {"EXEC SQL inside the statement's text or a comment",
         "int x;\nEXEC SQL INSERT INTO T\n  VALUES ('EXEC SQL ')\n  -- EXEC SQL COMMIT\n  ;\n", "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::script().compile = servicesAnswer;
        // Read from the expected text, which echoes the table name. For the run-on row with table
        // T this is false, so the services report the access program as created, and the summary
        // must still say "not created" because of the precompiler's own error.
        bool refused = c.diagnostics.find("NOWHERE") != std::string::npos;
        scripted::script().accessProgramCreated = !refused;
        writeFile("prog.sqc", c.source);
        int status = -1;
        std::string diagnostics = diagnosticsOf({"prog.sqc", "SAMPLE"}, &status);
        // Each failing row holds exactly one error. A note may follow it but is not counted, so
        // the summary needs only "1 error" or "0 errors".
        bool failed = !c.diagnostics.empty();
        std::string summary = std::string("vprep: prog.sqc: ") + (failed ? "1 error" : "0 errors") + ", 0 warnings; access program " +
                              (failed ? "not created" : "created") + "\n";
        EXPECT_EQ(diagnostics, c.diagnostics + summary);
        EXPECT_EQ(status, failed ? 1 : 0);
        EXPECT_EQ(scripted::record().finiSaveFlags, std::vector<uint16_t>{c.saveFlag});
    }
}

TEST_F(Diagnostics, WarningsForLinesReadOtherwiseThanMeant) {
    struct Case {
        const char* name;
        std::string source;
        // The whole warning line, or its start up to "warning: " and beyond;
        // empty when the source warrants none.
        std::string warning;
        // Extra command-line arguments; the default lets the rows that need none leave the field
        // out.
        std::vector<std::string> options = {};
    };
    const std::string section = "EXEC SQL BEGIN DECLARE SECTION;\n";
    const std::string notDeclared = "prog.sqc:2: warning: this line of the declare section declares no host variable: ";
    // A declared name runs up to the next blank or the ";", so "int a, b;" registers "a," and "int
    // x=5;" registers "x=5"; both get a warning about the name instead of the one for a line that
    // declares nothing. The rows with an empty warning guard against false alarms: a commented-out
    // include, a quoted "thread" header, identifiers that resemble EXEC SQL, and an SQL comment
    // after the semicolon must all stay silent.
    const Case cases[] = {
        {"long", section + "long x;\n", notDeclared + "\"long\" is no type the precompiler knows: write \"long int\" "
                                                      "for an 8-byte integer, or int"},
        {"long long", section + "long long n;\n", notDeclared + "\"long\" is no type"},
        {"std::string", section + "std::string s;\n", notDeclared + "a std::string cannot be a host variable"},
        {"a struct", section + "struct row {\n", notDeclared + "a struct is not a host variable"},
        {"int64_t", section + "int64_t n;\n", notDeclared + "the type int64_t is not one the precompiler knows: declare "
                                                            "int (4 bytes), short (2 bytes) or long int (8 bytes)"},
        {"std::int32_t", section + "std::int32_t n;\n", notDeclared + "the type std::int32_t is not one"},
        {"bool", section + "bool b;\n", notDeclared + "a bool is not a host variable: declare it as Boolean"},
        {"static", section + "static int s;\n", notDeclared + "the line must begin with the type"},
        {"const", section + "const int k = 1;\n", notDeclared + "a line holding \"const\" is passed over"},
        {"several names on one line", section + "int a, b;\n",
         "prog.sqc:2: warning: the declaration gives the host variable the name \"a,\", which no statement can name"},
        {"no blanks around =", section + "int x=5;\n", "prog.sqc:2: warning: the declaration gives the host variable "
                                                       "the name \"x=5\""},
        {"declarations that work", section + "int x;\nchar name[21];\nchar names[10][21];\n\n#define N 3\n{\n};\nunsigned short s;\n", ""},
        {"lower case", "int x;\nexec sql commit;\n", "prog.sqc:2: warning: this line looks like an SQL statement but is "
                                                    "copied as C++ (EXEC SQL is written in capitals): write \"EXEC "
                                                    "SQL \" in capitals with one blank after each word"},
        {"a tab after EXEC", "EXEC\tSQL COMMIT;\n", "prog.sqc:1: warning: this line looks like an SQL statement but "
                                                    "is copied as C++ (a tab stands after EXEC or SQL"},
        {"a tab after SQL", "EXEC SQL\tCOMMIT;\n", "prog.sqc:1: warning: this line looks like an SQL statement but is "
                                                   "copied as C++ (a tab stands after EXEC or SQL"},
        {"nothing after SQL", "EXEC SQL\nCOMMIT;\n", "prog.sqc:1: warning: this line looks like an SQL statement but "
                                                     "is copied as C++ (nothing follows SQL on its line)"},
        {"C++ that only resembles", "execute(sql);\nint EXECSQL = 0;\n// exec sql commit;\n", ""},
        {"code before EXEC SQL", "x = 1; EXEC SQL COMMIT;\n", "prog.sqc:1: warning: the C++ code \"x = 1;\" before "
                                                              "EXEC SQL goes into the statement's comment lines and is "
                                                              "lost from the program: put the statement on a line of "
                                                              "its own"},
        {"code after the semicolon", "EXEC SQL DELETE\n FROM T; f();\n",
         "prog.sqc:1: warning: the C++ code \"f();\" after the statement's \";\" goes into its comment lines"},
        {"an SQL comment after the semicolon", "EXEC SQL COMMIT; -- done\n", ""},
        {"<thread> without /T", "#include <cstdio>\n  #  include <thread>\n",
         "prog.sqc:2: warning: the source includes <thread> but is precompiled without /T: threads that run "
         "statements share the program's one sqlca, which only the first thread's outcomes fill, so another "
         "thread's errors reach neither sqlca nor WHENEVER; precompile with /T to give each thread its own sqlca"},
        {"<pthread.h> without /T", "#include <pthread.h>\n", "prog.sqc:1: warning: the source includes <pthread.h> "
                                                              "but is precompiled without /T"},
        {"thread headers with /T", "#include <thread>\n#include <pthread.h>\n", "", {"/T"}},
        {"headers of other names", "#include <threads.h>\n#include \"thread\"\n// #include <thread>\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::script().compile = servicesAnswer;
        writeFile("prog.sqc", c.source);
        std::vector<std::string> arguments = {"prog.sqc", "SAMPLE"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        std::string diagnostics = diagnosticsOf(arguments);
        // These rows expect no errors, so the summary differs only in the warning count.
        std::string summary = std::string("vprep: prog.sqc: 0 errors, ") + (c.warning.empty() ? "0 warnings" : "1 warning") +
                              "; access program created\n";
        // Without a warning the whole output must equal the summary, which also rules out stray
        // notes.
        if (c.warning.empty()) {
            EXPECT_EQ(diagnostics, summary);
            continue;
        }
        EXPECT_EQ(diagnostics.rfind(c.warning, 0), 0u) << diagnostics;
        // The prefix test above would accept further messages after the first. Two line breaks
        // leave room for just the one warning line and the summary.
        EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 2) << diagnostics;
        EXPECT_NE(diagnostics.find(summary), std::string::npos) << diagnostics;
    }
}

// Without S, the places where a statement's code needs a block of its own:
// a second CONNECT in one C++ block, by the braces of the copied lines, and
// an if, else, for or while without a brace right before a statement whose
// code runs over several lines.  With S nothing warns.
TEST_F(Diagnostics, StatementsThatNeedABlockOfTheirOwn) {
    struct Case {
        const char* name;
        std::string source;
        // The start of each warning, up to what tells it apart.
        std::vector<std::string> warnings;
    };
    // Begins at the colon so that a row can put its own file and line in front, as in "prog.sqc:3"
    // + twice.
    const std::string twice = ": warning: a second CONNECT in this C++ block declares dbname again, which does not "
                              "compile: give each CONNECT a block of its own, or precompile with /S, which gives "
                              "each statement's code a block of its own";
    // Ends with an open quote; each row completes it with the keyword, as in "else" and its
    // closing quote.
    const std::string under = ": warning: only the first line of this statement's code falls under the \"";
    const std::string connect = "    EXEC SQL CONNECT TO a;\n";
    const Case cases[] = {
        {"two CONNECTs in one block", "int main() {\n" + connect + connect + "}\n", {"prog.sqc:3" + twice}},
        {"three", "void f() {\n" + connect + connect + connect + "}\n", {"prog.sqc:3" + twice, "prog.sqc:4" + twice}},
        {"each in a block of its own", "int main() {\n  {\n" + connect + "  }\n  {\n" + connect + "  }\n}\n", {}},
        {"in two functions", "void f() {\n" + connect + "}\nvoid g()\n{\n" + connect + "}\n", {}},
        {"a closed inner block between them", "void f() {\n" + connect + "  if (x) { g(); }\n  for (;;) {\n  }\n" +
                                                  connect + "}\n",
         {"prog.sqc:6" + twice}},
        {"braces in literals and comments count for nothing",
         "void f() {\n" + connect + "  puts(\"}\"); putchar('}'); // }\n  /* } */\n" + connect + "}\n",
         {"prog.sqc:5" + twice}},
        // The known limit: both branches are read as one text.
        {"a CONNECT in each branch of #if", "void f() {\n#ifdef A\n" + connect + "#else\n" + connect + "#endif\n}\n",
         {"prog.sqc:5" + twice}},
        {"if", "void f() {\n  if (x)\n    EXEC SQL COMMIT;\n}\n", {"prog.sqc:3" + under + "if\" on the line before"}},
        {"} else, a blank line between", "void f() {\n  if (x) {\n  } else\n\n    EXEC SQL COMMIT;\n}\n",
         {"prog.sqc:5" + under + "else\""}},
        {"for", "void f() {\n  for (int i = 0; i < 3; ++i)\n    EXEC SQL COMMIT;\n}\n", {"prog.sqc:3" + under + "for\""}},
        {"while, a statement of two lines", "void f() {\n  while (x)\n    EXEC SQL COMMIT\n      WORK;\n}\n",
         {"prog.sqc:3" + under + "while\""}},
        {"if before a CONNECT", "void f() {\n  if (x)\n" + connect + "}\n", {"prog.sqc:3" + under + "if\""}},
        {"braces, or a statement of its own on the line",
         "void f() {\n  if (x) {\n    EXEC SQL COMMIT;\n  }\n  if (x) return;\n    EXEC SQL COMMIT;\n"
         "  while (x) { g(); }\n    EXEC SQL COMMIT;\n  f(); // if (x)\n    EXEC SQL COMMIT;\n  verify(x)\n"
         "    EXEC SQL COMMIT;\n}\n",
         {}},
        {"code of one line, or none", "void f() {\n  if (x)\n    EXEC SQL DISCONNECT;\n  if (x)\n"
                                      "    EXEC SQL WHENEVER SQLERROR CONTINUE;\n    EXEC SQL COMMIT;\n}\n",
         {}},
    };
    auto services = [](const scripted::CompileCall& call) {
        scripted::CompileAnswer answer;
        // Must be tested before CONNECT, because "DISCONNECT" contains that word and would
        // otherwise get the answer meant for a connection.
        if (call.text.find("DISCONNECT") != std::string::npos) {
            answer.tasks = {{15, 0}};
            answer.statementType = 42;
        } else if (call.text.find("CONNECT") != std::string::npos) {
            answer.tasks = {{16, 1u << 16 | 11}};
            answer.statementType = 40;
        } else if (call.text.find("WHENEVER") != std::string::npos) {
            answer.statementType = 180;
        } else {
            // Three tasks give COMMIT code of several lines, so an if in front of it draws the
            // warning. DISCONNECT, with a single task, and WHENEVER, with none, serve the row for
            // code of one line or none.
            answer.tasks = {{0, 0}, {8, 21}, {10, 0}};
            answer.statementType = 70;
        }
        return answer;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile("prog.sqc", c.source);
        // Each source runs twice, without and with /S, to show that the option silences every
        // warning of the table. The reset clears the script but not the folder, so the source is
        // written once for both runs.
        for (bool blocks : {false, true}) {
            scripted::reset();
            scripted::script().compile = services;
            std::vector<std::string> arguments = {"prog.sqc", "SAMPLE"};
            if (blocks) arguments.push_back("/S");
            std::string diagnostics = diagnosticsOf(arguments);
            std::vector<std::string> lines;
            std::istringstream stream(diagnostics);
            for (std::string line; std::getline(stream, line);) lines.push_back(line);
            // The summary is expected in every run; without this stop an empty output would make
            // pop_back undefined.
            ASSERT_FALSE(lines.empty());
            lines.pop_back();  // the summary
            const std::size_t expected = blocks ? 0 : c.warnings.size();
            // Fixes the exact number of messages and, being an ASSERT, ends the test before the
            // loop below could index past the end of lines.
            ASSERT_EQ(lines.size(), expected) << diagnostics;
            // Compares in order, so warnings must come out by rising source line.
            for (std::size_t i = 0; i < expected; ++i) EXPECT_EQ(lines[i].rfind(c.warnings[i], 0), 0u) << lines[i];
        }
    }
}

TEST_F(Diagnostics, OptionsThatSelectNothingOrAreUnknown) {
    struct Case {
        const char* option;
        const char* diagnostic;
        int status;
        uint16_t saveFlag;
    };
    // A known letter without a usable value, or a lone "-", only warns: the run goes on, ends with
    // 0 and saves. An unknown option is an error with status 1 and save flag 0. Rows whose text
    // ends in a line break fix the whole first line; the others fix only its beginning.
    const Case cases[] = {
        {"/F=XYZ", "vprep: warning: the option \"/F=XYZ\" selects nothing: F takes USA, EUR, ISO, JIS or LOC\n", 0, 1},
        {"/I=XX", "vprep: warning: the option \"/I=XX\" selects nothing: I takes RR or CS", 0, 1},
        {"/M=", "vprep: warning: the option \"/M=\" selects nothing: M takes a file name", 0, 1},
        {"/P", "vprep: warning: the option \"/P\" selects nothing: P takes a folder", 0, 1},
        {"-", "vprep: warning: the option \"-\" selects nothing: it holds no option letter\n", 0, 1},
        {"/Q=1", "vprep: error: unknown option \"/Q=1\" (vprep --help lists the options)\n", 1, 0},
        {"/-B", "vprep: error: unknown option \"/-B\"", 1, 0},
    };
    // One source serves all cases, since only the option changes and the reset in the loop leaves
    // the folder alone.
    writeFile("prog.sqc", "int x;\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        scripted::reset();
        int status = -1;
        std::string diagnostics = diagnosticsOf({"prog.sqc", "SAMPLE", c.option}, &status);
        EXPECT_EQ(diagnostics.rfind(c.diagnostic, 0), 0u) << diagnostics;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(scripted::record().finiSaveFlags, std::vector<uint16_t>{c.saveFlag});
    }
}

TEST_F(Diagnostics, APackageNameCutTo20Characters) {
    // The name is put in capitals and its first 20 characters are kept: SRC_ (4), AVERY (9), LONG
    // (13) and PROGRAM (20), so "Name" is dropped. The warning concerns the file as a whole and
    // carries no line number, but it does count in the summary.
    writeFile("src_averyLongProgramName.v2.sqc", "int x;\n");
    EXPECT_EQ(diagnosticsOf({"src_averyLongProgramName.v2.sqc", "SAMPLE"}),
              "src_averyLongProgramName.v2.sqc: warning: the package name is cut to 20 characters: "
              "SRC_AVERYLONGPROGRAM; programs whose names begin alike share one package\n"
              "vprep: src_averyLongProgramName.v2.sqc: 0 errors, 1 warning; access program created\n");
}

TEST_F(Diagnostics, AnUndeclaredNameGetsANoteNamingTheLineThatDeclaredNothing) {
    writeFile("prog.sqc",
              "EXEC SQL BEGIN DECLARE SECTION;\n"
              "long total;\n"
              "EXEC SQL END DECLARE SECTION;\n"
              "EXEC SQL SELECT COUNT(*) INTO :total FROM MISSING;\n");
    scripted::script().compile = servicesAnswer;
    scripted::script().accessProgramCreated = false;
    EXPECT_EQ(diagnosticsOf({"prog.sqc", "SAMPLE"}),
              "prog.sqc:2: warning: this line of the declare section declares no host variable: \"long\" is no type "
              "the precompiler knows: write \"long int\" for an 8-byte integer, or int\n"
              "prog.sqc:4: error: sqlcode -312: SQL0312N Host variable total is not declared SQLSTATE=42618\n"
              "    EXEC SQL SELECT COUNT(*) INTO :total FROM MISSING;\n"
              "prog.sqc:2: note: \"total\" stands on this line of the declare section, which declares no host "
              "variable\n"
              "vprep: prog.sqc: 1 error, 1 warning; access program not created\n");
}

// `int x=5;` registers «x=5»: a statement that names x is refused, with a
// note naming the declaration that took the name.
TEST_F(Diagnostics, AnUndeclaredNameGetsANoteNamingTheDeclarationThatRegisteredAnotherName) {
    writeFile("prog.sqc",
              "EXEC SQL BEGIN DECLARE SECTION;\n"
              "int x=5;\n"
              "EXEC SQL END DECLARE SECTION;\n"
              "EXEC SQL SELECT COUNT(*) INTO :x FROM STAFF;\n");
    scripted::script().compile = servicesAnswer;
    scripted::script().accessProgramCreated = false;
    EXPECT_EQ(diagnosticsOf({"prog.sqc", "SAMPLE"}),
              "prog.sqc:2: warning: the declaration gives the host variable the name \"x=5\", which no statement can "
              "name: declare one variable per line, with blanks around \"=\" if it has an initial value\n"
              "prog.sqc:4: error: sqlcode -312: SQL0312N Host variable x is not declared SQLSTATE=42618\n"
              "    EXEC SQL SELECT COUNT(*) INTO :x FROM STAFF;\n"
              "prog.sqc:2: note: \"x\" stands on this line of the declare section, which declares the host variable "
              "\"x=5\" instead\n"
              "vprep: prog.sqc: 1 error, 1 warning; access program not created\n");
}

TEST_F(Diagnostics, FileErrorsNameTheirFile) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* diagnostic;
    };
    // A folder with a source file's name can be found but not read as a file, which gives "Is a
    // directory" instead of "No such file or directory".
    std::filesystem::create_directory("folder.sqc");
    writeFile("inc.sqc", "int x;\nEXEC SQL INCLUDE 'gone.sqh';\n");
    const Case cases[] = {
        {"source missing", {"none.sqc", "SAMPLE"},
         "none.sqc: error: could not read the source file: No such file or directory\n"},
        {"source is a folder", {"folder.sqc", "SAMPLE"}, "folder.sqc: error: could not read the source file: Is a directory\n"},
        {"include not found", {"inc.sqc", "SAMPLE"},
         "inc.sqc:2: error: could not open the included file gone.sqh: No such file or directory\n"},
        {"output folder missing", {"inc.sqc", "SAMPLE", "/O=no/such", "/M=inc.pre"},
         "no/such/INC.CPP: error: could not open the generated file: No such file or directory\n"},
        {"monitor file not opened", {"inc.sqc", "SAMPLE", "/M=no/such/x.pre"},
         "no/such/x.pre: error: could not open the monitor file: No such file or directory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scripted::reset();
        scripted::script().compile = servicesAnswer;
        int status = 0;
        std::string diagnostics = diagnosticsOf(c.arguments, &status);
        // Only the start is compared, which leaves out the summary and whatever else follows the
        // first error.
        EXPECT_EQ(diagnostics.rfind(c.diagnostic, 0), 0u) << diagnostics;
        EXPECT_EQ(status, 1);
    }
}

}  // namespace
