// The examples through the real vprep against the sample database: the
// clean programs create their package and bind file, and the program with
// deliberate mistakes gets one report per mistake, at its line, and no
// package.  Built for PostgreSQL (examples_postgres_test) the sample
// database is one of the test's own on the test server: the same programs
// must precompile, and the mistakes give the same codes at the same lines,
// in the server's words.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "db/db.h"
#include "db/package.h"
#include "db/temp_database.h"
#ifdef VANTOR_TEST_ON_POSTGRES
#include "tests/support/pg_database.h"
#endif

namespace {

namespace fs = std::filesystem;

// Runs the real vprep as a shell command on sources in a temporary folder and judges it from
// outside: by its exit status, the files it writes there and the package read back from the
// database. SetUp first fills the sample database from sample.sql, and the child process has to
// find that same database: through VANTOR_DB_PATH and the folder on SQLite, through the inherited
// variable VANTOR_DB_SAMPLE on PostgreSQL. Programs from the examples folder go through
// precompile, while the tests that write their own source build their command themselves.
// VANTOR_TEST_ON_POSTGRES selects at compile time which database's results are expected.
std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each test gets a fresh fixture, and with it a new folder and a newly loaded sample database, so
// a test may alter staff or add a procedure without touching the others.
class ExamplesTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef VANTOR_TEST_ON_POSTGRES
        VANTOR_NEED_POSTGRES();
        server = std::make_unique<vantor::testing::PgDatabase>();
        ASSERT_TRUE(server->ok()) << server->error();
        // Set in this process because the shell started by std::system, and vprep under it,
        // inherit the environment. The final 1 replaces a value that is already there.
        setenv("VANTOR_DB_SAMPLE", server->uri().c_str(), 1);
#else
        // A value left over in the caller's environment would be inherited by vprep and could lead
        // it to a database other than the sample.db made here.
        unsetenv("VANTOR_DB_SAMPLE");
#endif
        auto created = vantor::db::openOrCreate(sample());
        ASSERT_TRUE(created.ok()) << created.error().message;
        auto loaded = (*created)->execute(contents(fs::path(VANTOR_EXAMPLES_DIR) / "sample.sql"));
        ASSERT_TRUE(loaded.ok()) << loaded.error().message;
    }

    // Precompiles an example in the test's folder; returns its monitor file.
    // vprep's standard error goes to <program>.err.
    std::string precompile(const std::string& program, int status = 0) {
        // copy_file throws if the target already exists, so a program can be precompiled in this
        // way once per test.
        fs::copy_file(fs::path(VANTOR_EXAMPLES_DIR) / (program + ".sqc"), folder.path() / (program + ".sqc"));
        // The command changes into the folder first, because VANTOR_DB_PATH=. and the names of the
        // output files are relative to it. The quotes keep a path with blanks in one piece, and
        // VANTOR_VPREP is a string literal joined to its neighbours at compile time.
        std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP "' " +
                              program + ".sqc SAMPLE /B > /dev/null 2> " + program + ".err";
        int result = std::system(command.c_str());
        // std::system gives a wait status, not the exit code: on Linux an exit with 1 arrives as
        // 256. WEXITSTATUS has a meaning only after a normal exit, so WIFEXITED is asked first.
        EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == status) << command;
        // If vprep wrote no monitor file, contents gives an empty text, and the callers' searches
        // for expected words then fail.
        return contents(folder.path() / (program + ".pre"));
    }

    // The tests open the database through this target, and it must be the one vprep reaches by
    // itself under the name SAMPLE; on SQLite that ties the file name to sample.db in the test's
    // folder.
    vantor::db::Target sample() const {
#ifdef VANTOR_TEST_ON_POSTGRES
        return server->target("SAMPLE");
#else
        return vantor::db::testing::fileTarget(folder.path() / "sample.db");
#endif
    }

    // The name is the upper-case one the package is stored under, such as REPORT for report.sqc.
    // An empty result can mean no package or a failed load, but the failed load is also recorded
    // as a test failure, so a caller may read empty as not stored.
    std::optional<vantor::db::Package> package(const std::string& program) {
        auto opened = vantor::db::open(sample());
        auto loaded = vantor::db::loadPackage(**opened, program);
        EXPECT_TRUE(loaded.ok());
        return loaded.ok() ? *loaded : std::nullopt;
    }

    vantor::db::testing::TempFolder folder;
#ifdef VANTOR_TEST_ON_POSTGRES
    std::unique_ptr<vantor::testing::PgDatabase> server;
#endif
};

TEST_F(ExamplesTest, CleanProgramsCreateTheirPackageAndBindFile) {
    for (const char* program : {"report", "raise", "dynamic"}) {
        SCOPED_TRACE(program);
        std::string monitor = precompile(program);
        EXPECT_EQ(monitor.find("Precompiler Error"), std::string::npos) << monitor;
        EXPECT_NE(monitor.find("access program created"), std::string::npos) << monitor;
        EXPECT_NE(monitor.find("bind program created"), std::string::npos) << monitor;
        std::string name = program;
        // The package is looked up in upper case, while the bind file below keeps the spelling of
        // the source. The cast is needed because toupper is undefined for a negative char.
        for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_TRUE(package(name));
        EXPECT_TRUE(fs::exists(folder.path() / (std::string(program) + ".bnd")));
    }
}

// A program's ALTER of an existing table: checked on a copy of the schema
// on SQLite, where it locks nothing; on PostgreSQL run in the shadow
// transaction, where it keeps the table locked until vprep ends, which
// vprep says at the statement.
TEST_F(ExamplesTest, AnAlterOfAnExistingTableWarnsWhereItLocksTheTable) {
    std::ofstream(folder.path() / "alter.sqc") << "EXEC SQL INCLUDE SQLCA;\n"
                                                  "int main() {\n"
                                                  "   EXEC SQL CONNECT TO sample;\n"
                                                  "   EXEC SQL ALTER TABLE staff ADD COLUMN extra_pay INTEGER;\n"
                                                  "   EXEC SQL UPDATE staff SET extra_pay = 1;\n"
                                                  "   return 0;\n"
                                                  "}\n";
    std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP
                          "' alter.sqc SAMPLE > /dev/null 2> alter.err";
    int result = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << contents(folder.path() / "alter.err");
    const std::string err = contents(folder.path() / "alter.err");
#ifdef VANTOR_TEST_ON_POSTGRES
    EXPECT_NE(err.find("vantor services: warning: line 4: ALTER locks what it changes on database SAMPLE"),
              std::string::npos)
        << err;
#else
    EXPECT_EQ(err.find("vantor services: warning"), std::string::npos) << err;
#endif
    // On both databases the package is stored under the upper-case file name, so the warning does
    // not keep the program from being accepted.
    EXPECT_TRUE(package("ALTER"));
}

// A text into a DECIMAL(31,2): SQLite keeps it as a double and vprep warns
// at the statement's first line; PostgreSQL keeps every digit.
TEST_F(ExamplesTest, ATextIntoAWideDecimalIsWarnedOfWhereItLosesDigits) {
    std::ofstream(folder.path() / "wide.sqc") << "EXEC SQL INCLUDE SQLCA;\n"
                                                 "EXEC SQL BEGIN DECLARE SECTION;\n"
                                                 "char amount[40];\n"
                                                 "EXEC SQL END DECLARE SECTION;\n"
                                                 "int main() {\n"
                                                 "   EXEC SQL CREATE TABLE money(amount DECIMAL(31,2));\n"
                                                 "   EXEC SQL INSERT INTO money\n"
                                                 "      VALUES (:amount);\n"
                                                 "   return 0;\n"
                                                 "}\n";
    std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP
                          "' wide.sqc SAMPLE > /dev/null 2> wide.err";
    int result = std::system(command.c_str());
    // Read before the status is checked, so that a failed run shows what vprep said.
    const std::string err = contents(folder.path() / "wide.err");
    EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << err;
#ifdef VANTOR_TEST_ON_POSTGRES
    EXPECT_EQ(err.find("warning:"), std::string::npos) << err;
#else
    // The warning, then only the summary line.
    EXPECT_EQ(err.rfind("wide.sqc:7: warning: the character host variable :amount goes into the column amount of money, "
                   "declared DECIMAL(31,2), which database SAMPLE keeps only as a double: a text of more than 15 "
                   "digits is stored rounded without an error (98765432109876543210.99 reads back "
                   "98765432109876543488); keep such decimals in a text column, or on a database that keeps every "
                   "declared digit\n", 0), 0u) << err;
    // The check above, with its search limited to position 0, requires the text to begin with the
    // warning. Two line ends then leave room for that line and the summary and for nothing else.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2) << err;
#endif
    EXPECT_TRUE(package("WIDE"));
}

TEST_F(ExamplesTest, MistakesAreReportedAtTheirLines) {
    std::string monitor = precompile("mistakes", 1);
    // One expected report, used for both the monitor file and standard error. A null postgresWords
    // means the words are the same on both databases; a null suggestion means that no suggestion
    // may appear.
    struct Report {
        int line;
        int code;
        const char* words;          // SQLite's
        const char* postgresWords;  // the server's, where they differ
        const char* suggestion;     // the nearest known name, on both
    };
    const Report expected[] = {
        {18, -204, "no such table: employees", "relation \"employees\" does not exist", nullptr},
        {19, -206, "no such column: salaryy", "column \"salaryy\" does not exist", "salary"},
        {20, -326, "INTO list names 1 host variable(s) but the result has 2 column(s)", nullptr, nullptr},
        {21, -303, "staffId (int) cannot hold column name of type VARCHAR(20)",
         "staffId (int) cannot hold column name of type character varying(20)", nullptr},
        {22, -313, "salary is declared twice, as double and as int", nullptr, nullptr},
        {23, -312, "variable missing is not declared", nullptr, nullptr},
        {24, -501, "NOWHERE is not declared", nullptr, nullptr},
        {25, -84, "is not a statement the services support", nullptr, "SELECT"},
    };
    // Group 1 is the code, group 2 the line and group 3 the message, which may run over several
    // lines. The shortest match is taken for group 3, so that it ends at its own "Variables used:"
    // and does not run on into the next report.
    std::regex header(R"(\* \* \* \* Precompiler Error: (-?\d+)At source line: (\d+)\n((?:.+\n)+?)Variables used:)");
    // The matches hold iterators into monitor and no copies of the text, so that string must live
    // and stay unchanged as long as they are read.
    std::vector<std::smatch> reports(std::sregex_iterator(monitor.begin(), monitor.end(), header),
                                     std::sregex_iterator());
    // An ASSERT, because the loop below uses one index for the reports and for the expected
    // entries.
    ASSERT_EQ(reports.size(), std::size(expected)) << monitor;
    for (std::size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(std::stoi(reports[i][2]), expected[i].line);
        EXPECT_EQ(std::stoi(reports[i][1]), expected[i].code);
        // A message broken over lines is joined with blanks first; otherwise expected words that
        // fall on both sides of a break would not be found.
        std::string message = std::regex_replace(reports[i][3].str(), std::regex("\n"), " ");
        const char* words = expected[i].words;
#ifdef VANTOR_TEST_ON_POSTGRES
        if (expected[i].postgresWords != nullptr) words = expected[i].postgresWords;
#endif
        EXPECT_NE(message.find(words), std::string::npos) << message;
        std::string::size_type suggested = message.find("did you mean ");
        if (expected[i].suggestion == nullptr)
            EXPECT_EQ(suggested, std::string::npos) << message;
        else
            EXPECT_NE(message.find(std::string("did you mean ") + expected[i].suggestion + "?"), std::string::npos)
                << message;
    }
    EXPECT_NE(monitor.find("WARNING - ACCESS PROGRAM NOT CREATED"), std::string::npos);
    EXPECT_NE(monitor.find("WARNING - BIND PROGRAM NOT CREATED"), std::string::npos);
    EXPECT_FALSE(package("MISTAKES"));
    EXPECT_FALSE(fs::exists(folder.path() / "mistakes.bnd"));

    // Standard error: one line per mistake in the compilers' form, at the
    // statement's line with its code and the database's words, the statement
    // as written below it, and the summary last.
    std::string diagnostics = contents(folder.path() / "mistakes.err");
    // Here the message is a single line, followed by the statement indented by four blanks. Group
    // 4 is repeated, so it keeps the last of the indented lines.
    std::regex error(R"(mistakes\.sqc:(\d+): error: sqlcode (-?\d+): ([^\n]*)\n( {4}[^\n]*\n)+)");
    std::vector<std::smatch> errors(std::sregex_iterator(diagnostics.begin(), diagnostics.end(), error),
                                    std::sregex_iterator());
    ASSERT_EQ(errors.size(), std::size(expected)) << diagnostics;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(std::stoi(errors[i][1]), expected[i].line);
        EXPECT_EQ(std::stoi(errors[i][2]), expected[i].code);
        const char* words = expected[i].words;
#ifdef VANTOR_TEST_ON_POSTGRES
        if (expected[i].postgresWords != nullptr) words = expected[i].postgresWords;
#endif
        EXPECT_NE(errors[i][3].str().find(words), std::string::npos) << errors[i][3];
        EXPECT_NE(errors[i][4].str().find("EXEC SQL "), std::string::npos) << errors[i][4];
    }
    EXPECT_NE(diagnostics.find("    EXEC SQL DELETE FROM staff WHERE id = :missing;\n"), std::string::npos);
    // The search starts one character before the final line end and so finds the end of the line
    // before; what follows is the last line. With a single line rfind gives npos, and adding 1
    // wraps it to 0, the start of the text.
    EXPECT_EQ(diagnostics.substr(diagnostics.rfind('\n', diagnostics.size() - 2) + 1),
              "vprep: mistakes.sqc: 8 errors, 0 warnings; access program not created\n");
}

// CALL is PostgreSQL's: there the procedure's INOUT argument stands in the
// output list too; SQLite refuses the statement at precompile time.
TEST_F(ExamplesTest, CallOfAProcedure) {
    {
        // The braces close the stream, so the source is completely written before vprep is
        // started.
        std::ofstream source(folder.path() / "caller.sqc");
        source << "EXEC SQL INCLUDE SQLCA;\n"
                  "EXEC SQL BEGIN DECLARE SECTION;\n"
                  "int dept;\nint raised;\nshort raisedInd;\n"
                  "EXEC SQL END DECLARE SECTION;\n"
                  "int main() {\n"
                  "    EXEC SQL CONNECT TO sample;\n"
                  "    EXEC SQL CALL raise_dept(:dept, 5, :raised :raisedInd);\n"
                  "    return 0;\n"
                  "}\n";
    }
#ifdef VANTOR_TEST_ON_POSTGRES
    // The procedure is made directly in the database, before vprep runs, because the program only
    // calls it and the statement is checked against what the server has.
    auto connection = vantor::db::open(sample());
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE((*connection)
                    ->execute("CREATE PROCEDURE raise_dept(d integer, pct integer, INOUT n integer) LANGUAGE sql AS "
                              "$$ UPDATE staff SET salary = salary * (100 + pct) / 100 WHERE dept = d "
                              "RETURNING 1 $$")
                    .ok());
#endif
    // Both output streams are discarded here; the reason for a refusal is read from the monitor
    // file instead.
    std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP
                          "' caller.sqc SAMPLE > /dev/null 2>&1";
    const int status = std::system(command.c_str());
    const std::string monitor = contents(folder.path() / "caller.pre");
#ifdef VANTOR_TEST_ON_POSTGRES
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << monitor;
    const std::string generated = contents(folder.path() / "CALLER.CPP");
    // In: dept (the literal goes as it is) and raised; out: raised again.
    EXPECT_NE(generated.find("sqlasetv(1,0 ,496,4,&dept,NULL,NULL)"), std::string::npos) << generated;
    // The first number is 1 for the input list and 2 for the output list, the second the position
    // within it. The literal 5 takes no position, so raised follows dept as input 1 and appears
    // again as output 0.
    EXPECT_NE(generated.find("sqlasetv(1,1 ,496,4,&raised,&raisedInd,NULL)"), std::string::npos) << generated;
    EXPECT_NE(generated.find("sqlasetv(2,0 ,496,4,&raised,&raisedInd,NULL)"), std::string::npos) << generated;
    // After the 24 come the section, the input list and the output list: section 1 with lists 1
    // and 2, as filled by the sqlasetv calls above.
    EXPECT_NE(generated.find("sqlacall(24, 1, 1, 2,NULL)"), std::string::npos) << generated;
    std::optional<vantor::db::Package> stored = package("CALLER");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->sections.size(), 1u);
    EXPECT_EQ(stored->sections[0].kind, vantor::db::SectionKind::Call);
    // One output although three arguments are passed: only the INOUT argument comes back.
    EXPECT_EQ(stored->sections[0].outputs.size(), 1u);
#else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_NE(monitor.find("procedures are PostgreSQL's"), std::string::npos) << monitor;
#endif
}

// The statements only a server's sessions have, each on a line of its own
// (line 8 on): on PostgreSQL each precompiles into its call; on SQLite each
// is refused as PostgreSQL's.
TEST_F(ExamplesTest, SessionSettingsTwoPhaseCommitAndCopy) {
    struct Form {
        const char* statement;
        const char* call;  // the generated call on PostgreSQL
    };
    // The position of a form fixes its numbers: the second number of each call is the section,
    // counted from 1, and the lists of host variables are numbered through the program, from 1 for
    // :ms to 4 for the second SHOW, with 0 for none. A form put in between shifts the later
    // numbers here and the section indexes used below.
    const Form forms[] = {
        {"SET search_path TO public, \"$user\"", "sqlacall(24, 1, 0, 0,NULL)"},
        {"SET statement_timeout = :ms", "sqlacall(24, 2, 1, 0,NULL)"},
        {"SET LOCAL lock_timeout TO '5s'", "sqlacall(24, 3, 0, 0,NULL)"},
        {"SET myapp.mode TO 'fast'", "sqlacall(24, 4, 0, 0,NULL)"},
        {"SET datestyle TO DEFAULT", "sqlacall(24, 5, 0, 0,NULL)"},
        {"SET TIME ZONE :path", "sqlacall(24, 6, 2, 0,NULL)"},
        {"RESET statement_timeout", "sqlacall(24, 7, 0, 0,NULL)"},
        {"RESET ALL", "sqlacall(24, 8, 0, 0,NULL)"},
        {"SHOW search_path INTO :path :pathInd", "sqlacall(24, 9, 0, 3,NULL)"},
        {"SHOW myapp.mode INTO :path", "sqlacall(24, 10, 0, 4,NULL)"},
        {"SET TRANSACTION ISOLATION LEVEL SERIALIZABLE, READ ONLY", "sqlacall(24, 11, 0, 0,NULL)"},
        {"SET SESSION CHARACTERISTICS AS TRANSACTION ISOLATION LEVEL REPEATABLE READ", "sqlacall(24, 12, 0, 0,NULL)"},
        {"PREPARE TRANSACTION 'move 1'", "sqlacall(60, 13, 0, 0,NULL)"},
        {"COMMIT PREPARED 'move 1'", "sqlacall(61, 14, 0, 0,NULL)"},
        {"ROLLBACK PREPARED 'it''s'", "sqlacall(62, 15, 0, 0,NULL)"},
        {"COPY staff (id, name) TO STDOUT WITH (FORMAT csv)", "sqlacall(63, 16, 0, 0,NULL)"},
        {"COPY (SELECT id FROM staff WHERE dept = 10) TO STDOUT", "sqlacall(63, 17, 0, 0,NULL)"},
    };
    {
        std::ofstream source(folder.path() / "session.sqc");
        source << "EXEC SQL INCLUDE SQLCA;\n"
                  "EXEC SQL BEGIN DECLARE SECTION;\n"
                  "int ms;\nchar path[40];\nshort pathInd;\n"
                  "EXEC SQL END DECLARE SECTION;\n"
                  "int main() {\n";
        for (const Form& form : forms) source << "    EXEC SQL " << form.statement << ";\n";
        source << "    return 0;\n}\n";
    }
    std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP
                          "' session.sqc SAMPLE > /dev/null 2> session.err";
    const int status = std::system(command.c_str());
    const std::string diagnostics = contents(folder.path() / "session.err");
#ifdef VANTOR_TEST_ON_POSTGRES
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << diagnostics;
    const std::string generated = contents(folder.path() / "SESSION.CPP");
    for (const Form& form : forms) EXPECT_NE(generated.find(form.call), std::string::npos) << form.statement;
    std::optional<vantor::db::Package> stored = package("SESSION");
    ASSERT_TRUE(stored);
    // Each form must give exactly one section. The indexes below count from 0, so sections[1]
    // belongs to the call with section number 2.
    ASSERT_EQ(stored->sections.size(), std::size(forms));
    using Kind = vantor::db::SectionKind;
    const auto& sections = stored->sections;
    // The host variable's value is a parameter, never part of the text.
    EXPECT_EQ(sections[1].sql, "SELECT set_config('statement_timeout', CAST($1 AS text), false)");
    EXPECT_EQ(sections[5].sql, "SELECT set_config('TimeZone', CAST($1 AS text), false)");
    EXPECT_EQ(sections[0].kind, Kind::Setting);
    EXPECT_EQ(sections[8].kind, Kind::Query);
    // SHOW is stored as a query: its INTO list is taken out of the text, just as for a SELECT.
    EXPECT_EQ(sections[8].sql, "SHOW search_path");
    EXPECT_EQ(sections[10].kind, Kind::TransactionModes);
    // Only the modes are kept; the words SET TRANSACTION are left out of the stored text.
    EXPECT_EQ(sections[10].sql, "ISOLATION LEVEL SERIALIZABLE, READ ONLY");
    // For these statements cursorName holds something other than a cursor: the word SESSION for
    // the session-wide modes, and the transaction's name for the two-phase forms.
    EXPECT_EQ(sections[11].cursorName, "SESSION");
    EXPECT_EQ(sections[14].kind, Kind::TwoPhase);
    // The name is stored as its value, without the outer quotes and with the doubled quote made
    // single.
    EXPECT_EQ(sections[14].cursorName, "it's");
    EXPECT_EQ(sections[15].kind, Kind::CopyOut);
#else
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    std::regex error(R"(session\.sqc:(\d+): error: sqlcode (-?\d+): ([^\n]*)\n)");
    std::vector<std::smatch> errors(std::sregex_iterator(diagnostics.begin(), diagnostics.end(), error),
                                    std::sregex_iterator());
    // One error per form shows that vprep goes on after a refused statement; equal counts also
    // make the shared index below valid.
    ASSERT_EQ(errors.size(), std::size(forms)) << diagnostics;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        SCOPED_TRACE(forms[i].statement);
        EXPECT_EQ(std::stoi(errors[i][1]), int(i) + 8);
        EXPECT_EQ(std::stoi(errors[i][2]), -84);
        EXPECT_NE(errors[i][3].str().find("is PostgreSQL's"), std::string::npos) << errors[i][3];
    }
    EXPECT_NE(diagnostics.find("PRAGMA"), std::string::npos) << diagnostics;
#endif
}

// What the services refuse of those statements, each with its code and
// the words that say why; on PostgreSQL a setting the server does not know
// or a value it refuses gives the server's SQLSTATE and names the setting.
TEST_F(ExamplesTest, SessionStatementsRefused) {
    struct Refusal {
        const char* statement;
        int code;
        const char* words;
        bool serverOnly;  // judged by the server: SQLite refuses the statement as a whole
    };
    // The first entries show that the server is asked even when the value is a host variable: the
    // unknown name is refused with 42704 for :text as well as for 1. 22023 stands for a value that
    // is not valid, and 55P02 for a parameter that cannot be changed at run time. The entries
    // marked false give the same code and words on both databases.
    const Refusal refusals[] = {
        {"SET no_such_setting TO 1", -901, "unrecognized configuration parameter \"no_such_setting\" SQLSTATE=42704",
         true},
        {"SET no_such_setting TO :text", -901, "\"no_such_setting\" SQLSTATE=42704", true},
        {"SHOW no_such_setting INTO :text", -901, "\"no_such_setting\" SQLSTATE=42704", true},
        {"SET statement_timeout = 'abc'", -901, "\"statement_timeout\": \"abc\" SQLSTATE=22023", true},
        {"SET shared_buffers TO :text", -901, "SQLSTATE=55P02", true},
        {"COPY nowhere TO STDOUT", -204, "\"nowhere\" does not exist", true},
        {"SHOW ALL INTO :text", -84, "SHOW ALL gives a row for each setting", false},
        {"SET search_path TO :text, public", -104, "a host variable is the whole value", false},
        {"COPY staff FROM STDIN", -84, "COPY ... FROM is not supported", false},
        {"COPY staff TO '/tmp/staff'", -84, "write COPY ... TO STDOUT", false},
        {"COPY (SELECT id FROM staff WHERE id = :id) TO STDOUT", -104, "host variables are not allowed in COPY", false},
        {"PREPARE TRANSACTION :text", -84, "literal, not a host variable", false},
        {"SET TRANSACTION READ ONLY, READ WRITE", -104, "a transaction mode is given twice", false},
    };
    {
        std::ofstream source(folder.path() / "refused.sqc");
        source << "EXEC SQL INCLUDE SQLCA;\n"
                  "EXEC SQL BEGIN DECLARE SECTION;\n"
                  "char text[40];\nint id;\n"
                  "EXEC SQL END DECLARE SECTION;\n"
                  "int main() {\n";
        for (const Refusal& refusal : refusals) source << "    EXEC SQL " << refusal.statement << ";\n";
        source << "    return 0;\n}\n";
    }
    std::string command = "cd '" + folder.path().string() + "' && VANTOR_DB_PATH=. '" VANTOR_VPREP
                          "' refused.sqc SAMPLE > /dev/null 2> refused.err";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    const std::string diagnostics = contents(folder.path() / "refused.err");
    std::regex error(R"(refused\.sqc:(\d+): error: sqlcode (-?\d+): ([^\n]*)\n)");
    std::vector<std::smatch> errors(std::sregex_iterator(diagnostics.begin(), diagnostics.end(), error),
                                    std::sregex_iterator());
    // The run ends with status 1 even for a single error, so the count is what shows that all the
    // statements were refused.
    ASSERT_EQ(errors.size(), std::size(refusals)) << diagnostics;
    for (std::size_t i = 0; i < errors.size(); ++i) {
        const Refusal& refusal = refusals[i];
        SCOPED_TRACE(refusal.statement);
        EXPECT_EQ(std::stoi(errors[i][1]), int(i) + 7);
        // Copies, because the SQLite build may replace both the words and the code, and the words
        // are put in lower case before the search.
        std::string words = refusal.words;
        int code = refusal.code;
#ifndef VANTOR_TEST_ON_POSTGRES
        // The comma joins two assignments under one condition: on SQLite a statement left to the
        // server is refused as a whole, so its own code and words do not apply.
        if (refusal.serverOnly) code = -84, words = "is PostgreSQL's";
#endif
        EXPECT_EQ(std::stoi(errors[i][2]), code);
        std::string message = errors[i][3].str();
        // Both sides are put in lower case so that a capital at the start of a message does not
        // matter. A failure still prints the message as it was written.
        for (char& c : message) c = char(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : words) c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(message.find(words), std::string::npos) << errors[i][3];
    }
}

}  // namespace
