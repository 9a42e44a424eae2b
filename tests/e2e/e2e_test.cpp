// Runs the precompiled programs, each on its own copy of the sample
// database, and checks what they print and what they leave behind.  Built
// for PostgreSQL (e2e_postgres_test), each test gets a database of its own
// on the test server instead, made from the same script, with the program's
// package bound from its bind file; the programs must print the same.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "db/db.h"
#ifdef VANTOR_TEST_ON_POSTGRES
#include "tests/support/pg_database.h"
#endif

namespace {

namespace fs = std::filesystem;
namespace db = vantor::db;

// What a command left behind. The exit code stays -1 when the command could not be started or its
// shell did not exit normally.
struct Outcome {
    std::string output;
    int exitCode = -1;
    bool crashed = false;
};

// Fixture with a private folder and the environment that leads the programs to the test's
// database. A test first puts a database in place, then runs commands in the folder, then queries
// the same database for what they left.
class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantor-e2e-XXXXXX").string();
        // mkdtemp writes the final name over the X's, so it needs the string's own writable
        // buffer, and pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        // Set in the test process itself: the commands started by run() inherit its environment.
        setenv("VANTOR_DB_PATH", folder.c_str(), 1);
        // A value inherited from outside, or set by an earlier test in this process, must not
        // redirect SAMPLE.
        unsetenv("VANTOR_DB_SAMPLE");
#ifdef VANTOR_TEST_ON_POSTGRES
        VANTOR_NEED_POSTGRES();
        server = std::make_unique<vantor::testing::PgDatabase>();
        ASSERT_TRUE(server->ok()) << server->error();
        setenv("VANTOR_DB_SAMPLE", server->uri().c_str(), 1);
#endif
    }
    void TearDown() override {
        // With an error code remove_all reports a failure instead of throwing, so a folder that
        // cannot be deleted does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The database the tests use, as the programs find it.
    db::Target sampleTarget() const {
#ifdef VANTOR_TEST_ON_POSTGRES
        return server->target("SAMPLE");
#else
        db::Target target;
        target.location = (folder / "sample.db").string();
        return target;
#endif
    }

    // Makes the sample tables from a script, without any package.
    void makeTables(const char* script) {
        std::ifstream file(script);
        std::stringstream text;
        text << file.rdbuf();
        auto connection = db::openOrCreate(sampleTarget());
        // A failed ASSERT leaves this helper but not its caller, so a caller that depends on the
        // tables has to look at HasFatalFailure itself.
        ASSERT_TRUE(connection.ok()) << connection.error().message;
        db::Status made = (*connection)->execute(text.str());
        ASSERT_TRUE(made.ok()) << made.error().message;
    }

    // Puts the database a program was precompiled against, with its
    // package, into the test's folder; on PostgreSQL the same tables made
    // anew, with the package bound from the program's bind file.
    void useDatabaseOf(const char* program, const char* databases = DATABASES) {
#ifdef VANTOR_TEST_ON_POSTGRES
        // Converted to a string so that the contents are compared and not two pointers.
        const bool example = std::string(databases) == EXAMPLE_DATABASES;
        {
            // Anew for every use, as a copied file would be.
            auto connection = db::open(sampleTarget());
            ASSERT_TRUE(connection.ok()) << connection.error().message;
            // Both schemas go, so neither rows nor packages from an earlier use remain. The
            // enclosing block closes this connection before makeTables opens its own.
            ASSERT_TRUE((*connection)
                            ->execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public; DROP SCHEMA IF EXISTS vantor CASCADE")
                            .ok());
        }
        makeTables(example ? EXAMPLE_SCRIPT : SAMPLE_SCRIPT);
        const fs::path work = fs::path(example ? EXAMPLE_WORK : E2E_WORK) /
                              ((example ? "vprep-example_" : "vprep-e2e_") + std::string(program));
        // Every bind file of the program: one per generated file.
        int bindFiles = 0;
        for (const auto& entry : fs::directory_iterator(work)) {
            if (entry.path().extension() != ".BND") continue;
            ++bindFiles;
            // The path is put in single quotes for the shell. The bind runs against SAMPLE, which
            // the environment maps to this test's database.
            const Outcome bound = run(std::string(VBIND) + " '" + entry.path().string() + "' SAMPLE");
            ASSERT_EQ(bound.exitCode, 0) << bound.output;
        }
        // Without a bind file the loop would pass without doing anything, and the program would
        // later fail for want of its package.
        ASSERT_GT(bindFiles, 0) << "no bind file in " << work;
#else
        // Some tests call this several times in one folder. Without overwrite_existing the second
        // copy would throw; with it each use starts from the original rows.
        fs::copy_file(fs::path(databases) / program / "sample.db", folder / "sample.db",
                      fs::copy_options::overwrite_existing);
#endif
    }
    void useDatabaseOfExample(const char* example) { useDatabaseOf(example, EXAMPLE_DATABASES); }

    // Runs a command in the test's folder and collects its standard output.
    Outcome run(const std::string& command) {
        Outcome result;
        // Standard error is merged into the output, so messages are compared along with the rest.
        // In a pipeline the redirection applies to the last command.
        const std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[4096];
        // Appended by count and not as a C string, so a NUL byte in the output does not cut it
        // short.
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
        // pclose gives the wait status of the shell, not the exit code, so it has to be taken
        // apart with the macros below.
        const int status = pclose(pipe);
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        // The shell reports a child killed by a signal as 128 + the signal.
        result.crashed = WIFSIGNALED(status) || result.exitCode > 128;
        return result;
    }

    // The rows a query gives, one line each, columns joined by |.
    std::string query(const std::string& sql) {
        auto connection = db::open(sampleTarget());
        // Errors come back as text in angle brackets, so a failed query shows its message in the
        // comparison instead of ending the test.
        if (!connection) return "<" + connection.error().message + ">";
        auto statement = (*connection)->prepare(sql);
        if (!statement) return "<" + statement.error().message + ">";
        std::string rows;
        for (;;) {
            auto row = (*statement)->step();
            if (!row) return "<" + row.error().message + ">";
            // A successful step that yields false marks the end of the rows. A failed step was
            // handled before, and drops the rows collected so far.
            if (!*row) break;
            for (int c = 0; c < (*statement)->columnCount(); ++c) {
                if (c > 0) rows += '|';
                // A null is written as the word null, which tells it apart from an empty string.
                // The table of runs relies on this, as in "1|null".
                rows += (*statement)->isNull(c) ? "null" : std::string((*statement)->text(c));
            }
            rows += '\n';
        }
        return rows;
    }

    // Also the working directory of the commands, so relative file names in them mean files in
    // here.
    fs::path folder;
#ifdef VANTOR_TEST_ON_POSTGRES
    std::unique_ptr<vantor::testing::PgDatabase> server;
#endif
};

// A program run on the database it was precompiled against: its exit
// status, everything it prints, and the rows it leaves behind.
struct ProgramRun {
    // Becomes part of the gtest name, so it has to be unique and made of letters and digits.
    const char* name;
    const char* database;  // the program or example whose database it runs on
    // Selects the set of databases to look in. It is needed because the name alone is ambiguous:
    // there is a test program called dynamic and an example called dynamic.
    bool example;
    // Passed through the shell, so an argument with blanks, such as a whole SQL statement, carries
    // its own quotes.
    std::string command;   // the program and its arguments
    int exitCode;
    std::string output;
    // Queried after the program has ended. An empty list means that exit code and output are the
    // whole check. In ExampleRaise the rows show 5 percent added: 7200 becomes 7560 and 6900
    // becomes 7245.
    std::vector<std::pair<std::string, std::string>> rows;  // a query and the rows it gives
};

std::vector<ProgramRun> programRuns() {
    // The squares of 11 to 5000.
    const long long squares = 5000LL * 5001 * 10001 / 6 - 385;
    return {
        {"CursorOverManyRows", "cursor_report", false, PROGRAM_cursor_report, 0,
         "rows 4990 first 11 last 5000 sum " + std::to_string(squares) + " of 5000\n", {}},
        {"IndicatorsNullsAndTruncation", "nulls", false, PROGRAM_nulls, 0,
         "code 0 name 'Barth' nameInd 11 warn 'WW' deptInd -1 salaryInd -1\n"
         "without indicator -305\n"
         "  line 25 (section 2): host\n"
         "code 0 name 'Ann' nameInd 0 dept 'Sales' warn ' '\n"
         "update 0 rows 1\n"
         "update 100 rows 0\n",
         {{"select id, dept from staff order by id", "1|null\n2|null\n3|Ops\n"}}},
        {"WheneverDoGotoFlagAndWarning", "whenever", false, PROGRAM_whenever, 0,
         "report -803 23505\n"
         "report -803 23514\n"
         "flag 1\n"
         "flag 0\n"
         "warned 'ren' 500\n"
         "jumped -803 after 2 reports\n",
         {{"select id, what, amount from ledger order by id", "1|rent|500\n4|food|20\n5|fine|1\n"}}},
        {"ProgramThatNeverConnects", "never_connects", false, PROGRAM_never_connects, 0,
         "select -1024 08003\ncommit -1024\n", {}},
        {"DeclarableTypesAndDateFormat", "types", false, PROGRAM_types, 0,
         "0 [Ann] [Sales] [team lead] 04/01/2019 08:30 AM 1 52000.5 1 04/01/2019\n"
         "long 0 3000000001\n"
         "char 0 [] 3 W\n"
         "char in 0 3\n"
         "insert 0\n"
         "bad date -180\n",
         {{"select name, dept, note, hired, start, active, salary from staff where id >= 4",
           "Dee|Lab|new|2024-02-29|19:15:00|1|1234.5\n"}}},
        // Refused where the object is smaller than its declaration, its
        // guards intact; used whole past 65,535 bytes; unsigned ends.
        {"HostVariableSizesAndSignedness", "sizes", false, PROGRAM_sizes, 0,
         "label -311 22501 guards intact\n"
         "huge insert 0\n"
         "huge stored 0 70000\n"
         "huge read 0 70000 ind 0\n"
         "unsigned insert 0\n"
         "unsigned read 0 4000000000 4000000000\n"
         "unsigned long max -304\n"
         "negative into unsigned -304 4000000000\n"
         "beyond unsigned int -304 4000000000\n"
         "unsigned short 0 65535\n"
         "beyond unsigned short -304 65535\n",
         {{"select id, length(label), big from holder order by id", "1|70000|null\n2|null|4000000000\n"}}},
        // Bytes with NULs, a 16-digit decimal and numbers into char arrays,
        // each exactly.
        {"BinaryAndExactValues", "values", false, PROGRAM_values, 0,
         "bytes insert 0\n"
         "bytes stored 0 5\n"
         "bytes read 0 ind 5 same rest 0\n"
         "bytes into char -303\n"
         "decimal text insert 0\n"
         "decimal text read 0 12345678901234.56 double exact\n"
         "decimal double insert 0\n"
         "decimal double read 0 12345678901234.56\n"
         "integer into char 0 3\n"
         "sum into char 0 12502500000000\n"
         "real into char 0 52000.5\n",
         {}},
        // A quoted name with an apostrophe beside literals with colons.
        {"QuotedNamesAndColonsInLiterals", "quoting", false, PROGRAM_quoting, 0,
         "count 0 2\n"
         "text 0 [it's: here]\n"
         "update 0\n",
         {{"select id, c from quoting order by id", "1|a:b'c\n2|:x:y\n3|it's: here\n"}}},
        // Two generated files linked into one program: one sqlca, a
        // package per file.
        {"TwoGeneratedFilesInOneProgram", "two_files", false, PROGRAM_two_files, 0,
         "main 0 3\n"
         "part 0\n"
         "after the part's statement -803 23505\n",
         {{"select id, what from ledger", "7|first\n"}}},
        // Two threads at once, under /T: each its own connection and sqlca.
        {"TwoThreadsWithTheirOwnSqlca", "threads", false, PROGRAM_threads, 0,
         "first 2000 right 0 wrong 0 missed 0 failed\n"
         "second 1800 right 0 wrong 200 missed 0 failed\n",
         {}},
        // Three threads with WHENEVER, the later two refused (NOT NULL):
        // with /T each sees its -803; without, their errors miss the shared
        // sqlca, and the run-time says so once.
        {"ThreadsWithTheirOwnSqlcaSeeTheirErrors", "shared_sqlca_t", false, PROGRAM_shared_sqlca_t, 0,
         "worker 1: 0, worker 2: -803, worker 3: -803\n", {{"select id, what from ledger", "1|row 1\n"}}},
        {"ThreadsOnTheProgramsOneSqlcaAreNoticed", "shared_sqlca", false, PROGRAM_shared_sqlca, 0,
         "vantor: a second thread runs SQL statements with the program's one sqlca, which only the first thread's "
         "outcomes fill: this thread's errors reach neither sqlca nor WHENEVER (vantor_sqlca() holds them); "
         "precompile with /T to give each thread its own sqlca\n"
         "worker 1: 0, worker 2: 0, worker 3: 0\n",
         {{"select id, what from ledger", "1|row 1\n"}}},
        // Precompiled with /S, as vantor_precompile does by default: each
        // statement's code a block, so that all of this compiles and the
        // SELECT under the false if is skipped whole.
        {"StatementsInBlocksOfTheirOwn", "blocks", false, PROGRAM_blocks, 0,
         "two connects 0 at line 16\n"
         "under a false if: count -1\n"
         "under a true if: 0 count 3\n"
         "disconnect 0 at line 29\n",
         {}},
        {"DynamicStatements", "dynamic", false, PROGRAM_dynamic, 0,
         "prepare 0\n"
         "execute 1 0\nexecute 2 0\nexecute 3 0\n"
         "immediate 0 rows 2\n"
         "bad immediate -204\n",
         {{"select id, what, amount from ledger order by id", "1|item 1|10\n2|item 2|21\n3|item 3|31\n"}}},
        // SQL descriptors: each form, the same codes on both backends,
        // and each misuse refused with the descriptor named.
        {"SqlDescriptors", "descriptors", false, PROGRAM_descriptors, 0,
         "allocate 0\n"
         "allocate held 0\n"
         "allocate again -2023\n"
         "count 0 3\n"
         "execute 0 rows 1\n"
         "execute null 0\n"
         "describe 0 columns 3\n"
         "  id type 4 nullable 0\n"
         "  what type 12 nullable 0\n"
         "  amount type 4 nullable 1\n"
         "describe input 0 parameters 1\n"
         "open 0\n"
         "  row 7 'this is a long test' (19) 70 0\n"
         "  row 8 'eight' (5) -1 -1\n"
         "fetch end 100\n"
         "execute into 0 '70'\n"
         "insert bytes 0\n"
         "bytes 0 type 30 length 8: 1 0 2 3\n"
         "value 0 -2021\n"
         "past count -2021\n"
         "text into int -303\n"
         "with max 2 -2024\n"
         "long name -2022\n"
         "other thread -2020\n"
         "deallocate 0\n"
         "after deallocate -2020\n"
         "never allocated -2020\n",
         {{"select id, what, amount from ledger order by id", "7|this is a long test|70\n8|eight|null\n"}}},
        // The change of two rows is undone whole: row 10 keeps 7, row 11
        // its 3 until the DELETE.  A statement deallocated is as one never
        // prepared until it is prepared again; under an open cursor it stays.
        {"ReturningIntoAndDeallocate", "returning", false, PROGRAM_returning, 0,
         "insert 0 rows 1\n  id 10 what 'rent' amountInd -1\n"
         "update 0 rows 1\n  amount 14 amountInd 0\n"
         "two rows -811 rows 0\n"
         "no row 100 rows 0\n"
         "delete 0 rows 1\n  what 'food'\n"
         "deallocate under open cursor -501 rows 0\n"
         "fetch after refused deallocate 0 rows 1\n"
         "deallocate 0 rows 0\n"
         "open after deallocate -514 rows 0\n"
         "deallocate again -514 rows 0\n"
         "prepared again 0 rows 1\n  amount 7\n"
         "deallocate all 0 rows 0\n"
         "execute after all -514 rows 0\n",
         {{"select id, what, amount from ledger order by id", "10|rent|7\n"}}},
        // Arrays filled to the smallest of them; the next FETCH goes on after
        // the last row given; bad inputs name the variable and the element.
        {"HostArraysOnTheReadSide", "arrays", false, PROGRAM_arrays, 0,
         "blocks 700 700 700 700 700 700 700 100 end 100 rows 0 last 5000 sum 0\n"
         "smallest array 0 rows 4\n  1 2 3 4\n"
         "single after block 0 rows 1\n  25\n"
         "mixed -2010 rows 0\n"
         "strings 0 rows 3\n  'Ann' 0 'Sales' 0\n  'Bartholomew' 0 '-' -1\n  'Cy' 0 'Ops' 0\n"
         "cut 0 rows 3\n  'Ann' 0 'Bart' 11 warn 'W'\n"
         "null without indicators -305 rows 0\n  line 26 (section 4): host variable depts (element 1) receive\n"
         "select 0 rows 3\n"
         "select none 100 rows 0\n"
         "select past the arrays -811 rows 0\n  1 4\n"
         "returning none 100 rows 0\n"
         "returning 0 rows 2\n  30\n"
         "execute into 0 rows 5\n  1 5\n"
         "prepared cursor 0 rows 4\n"
         "prepared cursor again 0 rows 1\n  5\n"
         "update the last row of a block 0 rows 1\n",
         {{"select id, what, amount from ledger order by id", "1|item|10\n2|thing|20\n"},
          {"select n from numbers where square = 0", "4\n"}}},
        // One element of an array as a host variable, by a variable index
        // and a written one, both ways.
        {"OneElementOfAHostArray", "elements", false, PROGRAM_elements, 0,
         "row 0: 0 1 0 'Ann'\n"
         "row 1: 0 2 -1 'Bartholomew'\n"
         "row 2: 0 3 0 'Cy'\n"
         "pay 52000.5 41000.0\n"
         "insert 0\n"
         "read back 0 9000000000\n",
         {{"select id, label, big from holder where id = 3", "3|Dee|9000000000\n"}}},
        // Bytes through an SQLDA with their own type, NULs kept both ways
        // and a value cut to its room; a cursor FOR UPDATE through an SQL
        // descriptor and an SQLDA shows the program's columns only;
        // DESCRIBE INPUT types parameters alike on both backends.
        {"BytesThroughAnSqldaAndCursorsForUpdate", "described_types", false, PROGRAM_described_types, 0,
         "insert bytes 0\n"
         "describe 0: 496/8 909/256\n"
         "fetch 0 key 1 length 5 ind 0: 1 0 2 0 3\n"
         "cut 0 warn 'W' length 2 ind 5\n"
         "  count 2 id 1 what 'one'\n"
         "  count 2 id 2 what 'two'\n"
         "fetch end 100\n"
         "sqlda 0 1 'one'\n"
         "input 0: 4/4 25/8 30/0 12/255\n"
         "input 0: 7/4 4/4 4/4 9/10\n",
         {{"select id, amount from ledger order by id", "1|2\n2|2\n"},
          {"select length(data) from holder", "5\n"}}},
        // EXECUTE's USING values written in the statement, mixed with host
        // variables, on either side of INTO; a count off the markers' -804.
        {"ExecuteUsingLiterals", "execute_values", false, PROGRAM_execute_values, 0,
         "all literals 0 rows 1\n"
         "variable, text, null 0\n"
         "indicator 0\n"
         "signed 0\n"
         "using then into 0 'two: a colon'\n"
         "into then using 0 'three'\n"
         "no row 100\n"
         "decimal 0 count 1\n"
         "too few -804\n"
         "too many -804\n",
         {{"select id, what, amount from ledger order by id",
           "-4|four|40\n1|it's one|10\n2|two: a colon|null\n3|three|30\n"}}},
        // Statement texts written in quotes, a statement name declared
        // ahead and named again in double quotes.
        {"LiteralTextsAndDeclaredStatementNames", "literal_texts", false, PROGRAM_literal_texts, 0,
         "immediate 0 rows 1\n"
         "prepare literal 0 rows 0\n"
         "execute 0 rows 1\n"
         "prepare double-quoted 0 rows 0\n  item 2 20\n  item 3 30\n"
         "deallocate quoted 0 rows 0\n"
         "open after deallocate -514 rows 0\n"
         "immediate bad -204 rows 0\n",
         {{"select id, what, amount from ledger order by id", "1|it's|5\n2|item 2|20\n3|item 3|30\n"}}},
        // Cursors over one statement each read the text prepared at their
        // OPEN; a name held in a variable compares with a written one
        // without regard to letter case, and takes SQL descriptors too.
        {"StatementNamesAndCursorsOverThem", "statement_names", false, PROGRAM_statement_names, 0,
         "first item 2 20\n"
         "second item 3 30\n"
         "prepare under an open cursor -501\n"
         "first still item 3 30\n"
         "prepare again 0\n"
         "first again item 1 10\n"
         "prepare held 0\n"
         "execute held 0\n"
         "held cursor item 1 10\n"
         "describe held 0\n"
         "  columns 2 type 4\n"
         "describe input held 0\n"
         "  parameters 1\n"
         "open held with a descriptor 0\n"
         "  item 1 10\n"
         "execute held with a descriptor 0\n"
         "describe nothing -514\n"
         "deallocate held 0\n"
         "execute deallocated -514\n"
         "empty name -2000\n"
         "open over nothing -514\n",
         {{"select id, what, amount from ledger order by id",
           "1|item 1|10\n2|item 2|20\n3|item 3|30\n4|held|45\n"}}},
        {"PositionedUpdateAndDelete", "positioned", false, PROGRAM_positioned, 0,
         "before fetch -508\n"
         "deleted twice -508\n"
         "end 100 fetched 10 moved 5 deleted 1\n"
         "after close -501\n",
         {{"select count(*), sum(case when n > 100000 then 1 else 0 end) from numbers", "4999|5\n"},
          {"select n from numbers where n <= 10 or n > 100000 order by n",
           "1\n3\n7\n9\n100002\n100004\n100006\n100008\n100010\n"},
          {"select square from numbers where n = 100004", "16\n"}}},
        // Names held in host variables, with blanks and a colon in them;
        // what is current after a disconnect.
        {"ConnectionsHeldInHostVariables", "held_connections", false, PROGRAM_held_connections, 0,
         "connect first 0\n"
         "connect second 0\n"
         "insert at first 0\n"
         "set first 0\n"
         "disconnect default -843 08003\n"
         "connect default 0\n"
         "disconnect default 0\n"
         "disconnect current 0 connection Connection: 1 disconnected: transaction rolled back\n"
         "current after it 0 rows 1\n"
         "set first again -843 08003\n"
         "set empty -2000\n"
         "after the last -1024 rows 1\n",
         {{"select id, what from ledger where id >= 20", "20|on first\n"}}},
        {"ScrollCursor", "scroll", false, PROGRAM_scroll, 0,
         "last 5000\nnext 100\nprior 5000\nabsolute 2500\nrelative 2490\nabsolute -1 5000\n"
         "relative -4999 1\nprior 100\nfetch 1\nfirst 1\n",
         {}},
        {"ExampleReport", "report", true, EXAMPLE_report, 0,
         "10 Engineering\n"
         "  Ada                     7200.00\n"
         "  Edsger                  not set\n"
         "  Grace                   6900.00\n"
         "20 Sales\n"
         "  Barbara                 5100.00\n"
         "  Ken                     4800.00\n"
         "30 Accounts\n"
         "  Frances                 5600.00\n",
         {}},
        // Whole numbers, so that both backends write them alike.
        {"ExampleRaise", "raise", true, EXAMPLE_raise " 10 5", 0, "department 10: 3 salaries changed\n",
         {{"select name, cast(round(salary) as integer), cast(round(bonus) as integer) from staff"
           " where dept = 10 order by id",
           "Ada|7560|null\nGrace|7245|500\nEdsger|7245|null\n"},
          {"select dept, cast(round(percent) as integer), changed from raises", "10|5|3\n"},
          {"select count(*) from staff where dept <> 10 and salary is null", "0\n"}}},
        {"ExampleDynamic", "dynamic", true, EXAMPLE_dynamic " 'UPDATE staff SET bonus = 100 WHERE bonus IS NULL'", 0,
         "4 row(s) changed\n",
         {{"select id, title from departments where id > 30 order by id", "40|Research\n50|Support\n"},
          {"select count(*) from staff where bonus = 100", "4\n"}}},
        // 250 orders in blocks of 100 (the last through FOR :rows with 50),
        // then the report in blocks of 50.
        {"ExampleBulk", "bulk", true,
         "awk 'BEGIN { for (i = 100; i < 350; ++i) printf \"%d,%d,2026-04-%02d,%s\\n\", i, 1 + i % 6, 1 + i % 28, "
         "(i % 10) \".50\" }' > orders.csv && " EXAMPLE_bulk " orders.csv",
         0,
         "250 orders stored\n"
         "Ada                     42 orders       191.00\n"
         "Barbara                 43 orders      1766.00\n"
         "Edsger                  41 orders       184.50\n"
         "Frances                 42 orders       229.00\n"
         "Grace                   42 orders       233.00\n"
         "Ken                     44 orders      2586.90\n",
         {{"select count(*), count(amount) from orders where id >= 100", "250|250\n"}}},
        // Order 137 exists already: its block of 100 is stored not at all,
        // and the message names the element; the other blocks are.
        {"ExampleBulkWithADuplicate", "bulk", true,
         "awk 'BEGIN { for (i = 100; i < 350; ++i) printf \"%d,%d,2026-04-01,1\\n\", i == 237 ? 137 : i, 1 + i % 6 }' "
         "> orders.csv && " EXAMPLE_bulk " orders.csv | head -1",
         0,
         "block from line 101 not stored: error -803 at element 37 of 100, nothing of the statement stored\n",
         {{"select count(*), min(id), max(id) from orders where id >= 100", "150|100|349\n"}}},
        {"ExampleDescribe", "describe", true,
         EXAMPLE_describe " 'SELECT id, name, salary, hired, bonus FROM staff WHERE dept = 10 ORDER BY id'", 0,
         "id INTEGER(4), name VARCHAR(20), salary REAL(4), hired DATETIME(10), bonus REAL(4)\n"
         "1 | Ada | 7200 | 2019-03-01 | NULL\n"
         "2 | Grace | 6900 | 2020-07-15 | 500\n"
         "3 | Edsger | NULL | 2024-01-08 | NULL\n",
         {}},
        {"ExampleDescribeThatFails", "describe", true, EXAMPLE_describe " 'SELECT x FROM nowhere'", 1,
         "prepare failed: -204\n", {}},
        // The failed run rolled back its inserts.
        {"ExampleDynamicThatFails", "dynamic", true, EXAMPLE_dynamic " 'UPDATE nowhere SET x = 1'", 1,
         "dynamic SQL failed: -204\n", {{"select count(*) from departments", "3\n"}}},
    };
}

class ProgramRunTest : public EndToEndTest, public ::testing::WithParamInterface<ProgramRun> {};

TEST_P(ProgramRunTest, PrintsAndLeavesWhatItShould) {
    const ProgramRun& c = GetParam();
    useDatabaseOf(c.database, c.example ? EXAMPLE_DATABASES : DATABASES);
    // The ASSERTs in useDatabaseOf return only from that helper. Without this check the program
    // would run on a missing or half-made database.
    if (HasFatalFailure()) return;
    const Outcome r = run(c.command);
    // The output is attached because a wrong exit code says little by itself. The checks are
    // EXPECTs, so one run reports the code, the output and the rows together.
    EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
    EXPECT_EQ(r.output, c.output);
    for (const auto& [sql, rows] : c.rows) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(query(sql), rows);
    }
}

// Names the tests after the runs instead of numbering them, so a single program can be picked with
// a filter.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramRunTest, ::testing::ValuesIn(programRuns()),
                         [](const ::testing::TestParamInfo<ProgramRun>& info) { return info.param.name; });

TEST_F(EndToEndTest, CommitRollbackAndHowARunEnds) {
    struct Case {
        const char* ending;
        bool crashes;
        const char* ledger;
    };
    // The program makes three inserts, and only the fate of "last" depends on the argument.
    // "committed" is there in each case and "rolled back" in none.
    const Case cases[] = {
        {"commit", false, "committed\nlast\n"},
        {"disconnect", false, "committed\n"},
        {"crash", true, "committed\n"},  // committed work survives the crash, the rest is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        // Put in place anew for each ending, as the rows of the case before would otherwise show
        // up in the ledger.
        useDatabaseOf("transactions");
        const Outcome r = run(std::string(PROGRAM_transactions) + " " + c.ending);
        EXPECT_EQ(r.crashed, c.crashes) << r.output;
        const std::string inserts = "insert committed 0\ninsert rolled back 0\ninsert last 0\n";
        // Only the start is compared, since the rest of the output may depend on the ending. The
        // three zeros show that the inserts succeeded, so a row missing later was undone and not
        // refused.
        EXPECT_EQ(r.output.substr(0, inserts.size()), inserts) << r.output;
        EXPECT_EQ(query("select what from ledger order by id"), c.ledger);
    }
}

TEST_F(EndToEndTest, ProgramPrecompiledAgainIsOutOfDate) {
    useDatabaseOf("cursor_report");
    // Copied so that precompiling works inside the test's folder and leaves the shared sources
    // alone.
    fs::copy_file(fs::path(PROGRAM_SOURCES) / "cursor_report.sqc", folder / "cursor_report.sqc");
    // This renews the package in the database, while the program run below was built from an
    // earlier precompilation. The two no longer belong together, which the program reports as
    // -818.
    const Outcome precompiled = run(std::string(VPREP) + " cursor_report.sqc SAMPLE");
    ASSERT_EQ(precompiled.exitCode, 0) << precompiled.output;
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.output, "error -818\n");
}

// Literals and comments as SQL has them, through the whole chain: a program
// written by the test, precompiled against the test's database, built and
// run.  A ';', ':' or comment mark in any literal stays in it, also across
// lines; a comment inside a statement goes, and a "--" on a statement's
// first line ends at that line, so the DELETE keeps its WHERE.
class LiteralsTest : public EndToEndTest {
protected:
    // Precompiles `source` (as prog.sqc); on success builds and runs it.
    Outcome precompileAndRun(const std::string& source) {
        std::ofstream(folder / "prog.sqc") << source;
        Outcome precompiled = run(std::string(VPREP) + " prog.sqc SAMPLE");
        if (precompiled.exitCode != 0) return precompiled;
        const fs::path library = RUNTIME_LIBRARY;
        Outcome built = run(std::string(CXX_COMMAND) + " PROG.CPP -o prog " + library.string() + " -Wl,-rpath," +
                            library.parent_path().string());
        if (built.exitCode != 0) return {"build failed: " + built.output, 99, false};
        return run("./prog");
    }
};

TEST_F(LiteralsTest, FormsTheBackendReadsRunAsWritten) {
    makeTables(SAMPLE_SCRIPT);
    std::string program =
        "#include <cstdio>\n"
        "EXEC SQL INCLUDE SQLCA;\n"
        "EXEC SQL BEGIN DECLARE SECTION;\n"
        "  char text[61];\n"
        "  int n;\n"
        "EXEC SQL END DECLARE SECTION;\n"
        "static void show(const char* what) { printf(\"%s %d [%s]\\n\", what, int(sqlca.sqlcode), text); }\n"
        "int main() {\n"
        "   EXEC SQL CONNECT TO sample;\n"
        "   EXEC SQL SELECT 'a;b:c--d//e/*f' || 'it''s' INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"plain\");\n"
        "   EXEC SQL SELECT name || '; -- ' INTO :text\n"
        "      FROM staff WHERE id = 1 AND note <> 'http://x;y' -- a comment: with a colon\n"
        "      AND dept <> '/*';\n"
        "   show(\"continued\");\n"
        "   EXEC SQL SELECT 'one;\n"
        "two' INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"two lines\");\n"
        "   EXEC SQL /* first */ DELETE FROM staff -- the note\n"
        "      WHERE id = 2;\n"
        "   EXEC SQL SELECT count(*) INTO :n FROM staff;\n"
        "   printf(\"rows left %d\\n\", n);\n";
    std::string expected =
        "plain 0 [a;b:c--d//e/*fit's]\n"
        "continued 0 [Ann; -- ]\n"
        "two lines 0 [one;\ntwo]\n"
        "rows left 2\n";
#ifdef VANTOR_TEST_ON_POSTGRES
    program +=
        "   EXEC SQL SELECT E'a\\'b\\\\c;' INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"escape\");\n"
        "   EXEC SQL SELECT $$x;y:z$$ || $t$ $$ 'q' $t$ INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"dollar\");\n"
        "   EXEC SQL SELECT U&'d\\0061t\\0061' || U&'!0021;' UESCAPE '!' INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"unicode\");\n"
        "   EXEC SQL SELECT N'n;' || CAST(B'101' AS text) || CAST(X'41' AS text) INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"national, bit, hex\");\n"
        "   EXEC SQL CREATE FUNCTION twice(v int) RETURNS int AS $body$\n"
        "   BEGIN\n"
        "      -- a comment of the body; it ends here\n"
        "      RETURN v * 2;\n"
        "   END;\n"
        "   $body$ LANGUAGE plpgsql;\n"
        "   EXEC SQL SELECT twice(id) INTO :n FROM staff WHERE id = 3;\n"
        "   printf(\"function %d %d\\n\", int(sqlca.sqlcode), n);\n";
    expected +=
        "escape 0 [a'b\\c;]\n"
        "dollar 0 [x;y:z $$ 'q' ]\n"
        "unicode 0 [data!;]\n"
        "national, bit, hex 0 [n;10101000001]\n"
        "function 0 6\n";
#else
    program +=
        "   EXEC SQL SELECT CAST(X'413B' AS TEXT) INTO :text FROM staff WHERE id = 1;\n"
        "   show(\"hex\");\n";
    expected += "hex 0 [A;]\n";
#endif
    program += "   EXEC SQL COMMIT;\n   return 0;\n}\n";
    const Outcome r = precompileAndRun(program);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, expected);
}

#ifndef VANTOR_TEST_ON_POSTGRES
// On a database in the write-ahead journal vprep leaves its package in the
// journal (no checkpoint at its close, so no sync): the program finds it
// there, an unchanged rebuild reads it there and stores nothing, and the
// program's own close folds the journal into the database, where the next
// rebuild finds the same package again.
TEST_F(LiteralsTest, APackageLeftInTheWriteAheadJournalRunsAndKeepsAnUnchangedRebuild) {
    makeTables(SAMPLE_SCRIPT);
    {
        auto connection = db::open(sampleTarget());
        ASSERT_TRUE(connection.ok()) << connection.error().message;
        ASSERT_TRUE((*connection)->useWriteAheadJournal().ok());
    }
    const fs::path journal = folder / "sample.db-wal";
    ASSERT_FALSE(fs::exists(journal));
    std::ofstream(folder / "prog.sqc") << "#include <cstdio>\n"
                                          "EXEC SQL INCLUDE SQLCA;\n"
                                          "EXEC SQL BEGIN DECLARE SECTION;\n"
                                          "  char name[21];\n"
                                          "EXEC SQL END DECLARE SECTION;\n"
                                          "int main() {\n"
                                          "   EXEC SQL CONNECT TO sample;\n"
                                          "   EXEC SQL SELECT name INTO :name FROM staff WHERE id = 1;\n"
                                          "   printf(\"%d %s\\n\", int(sqlca.sqlcode), name);\n"
                                          "   return 0;\n"
                                          "}\n";
    const Outcome precompiled = run(std::string(VPREP) + " prog.sqc SAMPLE /R");
    ASSERT_EQ(precompiled.exitCode, 0) << precompiled.output;
    ASSERT_TRUE(fs::exists(journal) && fs::file_size(journal) > 0) << "the package is in the journal";
    const fs::path library = RUNTIME_LIBRARY;
    const Outcome built = run(std::string(CXX_COMMAND) + " PROG.CPP -o prog " + library.string() + " -Wl,-rpath," +
                              library.parent_path().string());
    ASSERT_EQ(built.exitCode, 0) << built.output;
    // The generated text from the program identifier on (above it stands
    // the time of the run).
    const auto generatedProgram = [&] {
        std::ifstream file(folder / "PROG.CPP");
        std::stringstream text;
        text << file.rdbuf();
        const std::string all = text.str();
        const std::size_t id = all.find("sqla_program_id");
        return id == std::string::npos ? all : all.substr(id);
    };
    const std::string generated = generatedProgram();
    const auto journalSize = fs::file_size(journal);
    const Outcome rebuilt = run(std::string(VPREP) + " prog.sqc SAMPLE /R");
    ASSERT_EQ(rebuilt.exitCode, 0) << rebuilt.output;
    EXPECT_EQ(fs::file_size(journal), journalSize) << "an unchanged rebuild writes nothing";
    EXPECT_EQ(generatedProgram(), generated) << "the same token";
    EXPECT_EQ(run("./prog").output, "0 Ann\n");
    EXPECT_FALSE(fs::exists(journal)) << "the program's close checkpoints";
    EXPECT_EQ(query("SELECT count(*) FROM vantor_packages WHERE program = 'PROG'"), "1\n");
    const Outcome again = run(std::string(VPREP) + " prog.sqc SAMPLE /R");
    ASSERT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(!fs::exists(journal) || fs::file_size(journal) == 0) << "nothing stored";
    EXPECT_EQ(generatedProgram(), generated) << "the same token";
    EXPECT_EQ(run("./prog").output, "0 Ann\n");
}
#endif

// A plain literal holding \' ends elsewhere as the server reads backslashes
// or not: refused on both backends.  On SQLite, PostgreSQL's forms are
// refused at precompile time, each at its statement.
TEST_F(LiteralsTest, FormsTheBackendDoesNotReadAreRefused) {
    makeTables(SAMPLE_SCRIPT);
    std::string program =
        "EXEC SQL INCLUDE SQLCA;\n"
        "int main() {\n"
        "   EXEC SQL UPDATE staff SET note = 'it\\'s' WHERE id = 1;\n";
    std::vector<std::string> refusals = {
        "prog.sqc:3: error: sqlcode -104: SQL0104N Syntax error: a string literal holding \\' which reads otherwise "
        "as the server's standard_conforming_strings is on or off: write E'...' for a backslash escape or '' for a "
        "quote"};
#ifndef VANTOR_TEST_ON_POSTGRES
    const char* forms[] = {"E'a\\'b'", "U&'d\\0061ta'", "$$x;y$$", "$t$x$t$", "N'n'", "B'101'"};
    int line = 4;
    for (const char* form : forms) {
        program += std::string("   EXEC SQL UPDATE staff SET note = ") + form + " WHERE id = 1;\n";
        refusals.push_back("prog.sqc:" + std::to_string(line++) + ": error: sqlcode -104: SQL0104N The literal " + form +
                           " is written as PostgreSQL writes literals; this database is SQLite");
    }
#endif
    program += "   return 0;\n}\n";
    const Outcome r = precompileAndRun(program);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const std::string& refusal : refusals) EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
    EXPECT_EQ(query("select note from staff where id = 1"), "team lead\n");
}

// PostgreSQL's PREPARE s (type, ...) AS statement, its values given as
// EXECUTE s (:a, :b) or USING: written, held in a variable, under a cursor.
// The statement is checked at precompile time; SQLite refuses the form.
TEST_F(LiteralsTest, PrepareAsWithParameterTypes) {
    makeTables(SAMPLE_SCRIPT);
    const std::string head =
        "#include <cstdio>\n"
        "#include <cstring>\n"
        "EXEC SQL INCLUDE SQLCA;\n"
        "EXEC SQL BEGIN DECLARE SECTION;\n"
        "  int a;\n"
        "  int b;\n"
        "  int n;\n"
        "  char name[31];\n"
        "  char sname[31];\n"
        "EXEC SQL END DECLARE SECTION;\n"
        "EXEC SQL DECLARE after CURSOR FOR later;\n"
        "int main() {\n"
        "   EXEC SQL CONNECT TO sample;\n";
    const std::string statement = "   EXEC SQL PREPARE naming (int) AS SELECT name FROM staff WHERE id = $1;\n";
#ifdef VANTOR_TEST_ON_POSTGRES
    const std::string program = head +
        // Untyped, $1 + $2 is unknown + unknown, which the server does not
        // prepare.
        "   EXEC SQL PREPARE adding (int, int) AS SELECT $1 + $2;\n"
        "   a = 2; b = 3;\n"
        "   EXEC SQL EXECUTE adding (:a, :b) INTO :n;\n"
        "   printf(\"adding %d %d\\n\", int(sqlca.sqlcode), n);\n" +
        statement +
        "   a = 3;\n"
        "   EXEC SQL EXECUTE naming INTO :name USING :a;\n"
        "   printf(\"naming %d %s\\n\", int(sqlca.sqlcode), name);\n"
        "   EXEC SQL PREPARE noting (text, numeric(10, 2)) AS UPDATE staff SET note = $1 WHERE salary < $2;\n"
        "   std::strcpy(name, \"moved\");\n"
        "   a = 50000;\n"
        "   EXEC SQL EXECUTE noting (:name, :a);\n"
        "   printf(\"noting %d rows %d\\n\", int(sqlca.sqlcode), int(sqlca.sqlerrd[2]));\n"
        "   std::strcpy(sname, \"counting\");\n"
        "   EXEC SQL PREPARE :sname (text) AS SELECT count(*) FROM staff WHERE note = $1;\n"
        "   EXEC SQL EXECUTE :sname (:name) INTO :n;\n"
        "   printf(\"held %d %d\\n\", int(sqlca.sqlcode), n);\n"
        "   EXEC SQL PREPARE later AS SELECT name FROM staff WHERE id > $1 ORDER BY id;\n"
        "   a = 1;\n"
        "   EXEC SQL OPEN after USING :a;\n"
        "   EXEC SQL FETCH after INTO :name;\n"
        "   printf(\"cursor %d %s\\n\", int(sqlca.sqlcode), name);\n"
        "   EXEC SQL CLOSE after;\n"
        "   EXEC SQL DEALLOCATE \"adding\";\n"
        "   EXEC SQL EXECUTE adding (:a, :b) INTO :n;\n"
        "   printf(\"after deallocate %d\\n\", int(sqlca.sqlcode));\n"
        "   EXEC SQL COMMIT;\n   return 0;\n}\n";
    const Outcome r = precompileAndRun(program);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "adding 0 5\n"
              "naming 0 Cy\n"
              "noting 0 rows 1\n"
              "held 0 1\n"
              "cursor 0 Bartholomew\n"
              "after deallocate -514\n");
    EXPECT_EQ(query("select id from staff where note = 'moved'"), "3\n");
#else
    const Outcome r = precompileAndRun(head + statement + "   return 0;\n}\n");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    EXPECT_NE(r.output.find("prog.sqc:14: error: sqlcode -84: SQL0084N PREPARE NAMING ... AS is written as "
                            "PostgreSQL prepares statements; this database is SQLite"),
              std::string::npos)
        << r.output;
#endif
}

// Refused at precompile time on both backends: a $n past the types, a type
// no $n uses, values that are no host variables; on PostgreSQL also a
// statement the server does not prepare.
TEST_F(LiteralsTest, PrepareAsRefusals) {
    makeTables(SAMPLE_SCRIPT);
    std::string program =
        "EXEC SQL INCLUDE SQLCA;\n"
        "int main() {\n"
        "   EXEC SQL PREPARE past (int) AS SELECT name FROM staff WHERE id = $2;\n"
        "   EXEC SQL PREPARE unused (int, text) AS SELECT name FROM staff WHERE id = $1;\n"
        "   EXEC SQL PREPARE typed (int) AS SELECT name FROM staff WHERE id = ?;\n"
        "   EXEC SQL EXECUTE past (1, 2);\n";
    std::vector<std::string> refusals = {
        "prog.sqc:3: error: sqlcode -104: SQL0104N $2 in PREPARE PAST names no parameter: it has 1 parameter type(s)",
        "prog.sqc:4: error: sqlcode -104: SQL0104N Parameter $2 (text) of PREPARE UNUSED is not used in its statement",
        "prog.sqc:5: error: sqlcode -104: SQL0104N The statement of PREPARE TYPED AS numbers its values $1, $2, ...",
        "prog.sqc:6: error: sqlcode -84: SQL0084N The values of EXECUTE PAST (...) are host variables"};
#ifdef VANTOR_TEST_ON_POSTGRES
    program += "   EXEC SQL PREPARE bad (int) AS SELECT nosuch FROM staff WHERE id = $1;\n";
    refusals.push_back("prog.sqc:7: error: sqlcode -206: SQL0206N PREPARE BAD: ");
#endif
    program += "   return 0;\n}\n";
    const Outcome r = precompileAndRun(program);
    EXPECT_EQ(r.exitCode, 1) << r.output;
    for (const std::string& refusal : refusals) EXPECT_NE(r.output.find(refusal), std::string::npos) << r.output;
}

// `char name[8][9]` registers «name[9]»: a reference :name[9] would hand
// the run-time the address past the array, which it fills.  The statement
// is refused at precompile time and no code is generated for it (under
// the sanitizers too: nothing ever runs that writes there).
TEST_F(EndToEndTest, ReferencePastAnArrayIsRefusedAtPrecompileTime) {
    useDatabaseOf("cursor_report");
    {
        std::ofstream source(folder / "past_end.sqc");
        source << "EXEC SQL INCLUDE SQLCA;\n"
                  "EXEC SQL BEGIN DECLARE SECTION;\n"
                  "  char name[8][9];\n"
                  "EXEC SQL END DECLARE SECTION;\n"
                  "int main() {\n"
                  "   EXEC SQL CONNECT TO sample;\n"
                  "   EXEC SQL SELECT name INTO :name[9] FROM staff WHERE id = 1;\n"
                  "   return 0;\n"
                  "}\n";
    }
    const Outcome precompiled = run(std::string(VPREP) + " past_end.sqc SAMPLE");
    std::ifstream generated(folder / "PAST_END.CPP");
    std::stringstream text;
    text << generated.rdbuf();
    ASSERT_FALSE(text.str().empty()) << precompiled.output;
    EXPECT_EQ(text.str().find("&name[9]"), std::string::npos) << text.str();
    EXPECT_EQ(text.str().find("sqlasetv"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("SQL0312N"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Write :name to use the whole"), std::string::npos) << text.str();
}

TEST_F(EndToEndTest, DatabaseWithoutThePackage) {
    fs::remove(folder / "sample.db");
    // Makes the tables and nothing else, so the error comes from the missing package and not from
    // a missing table.
    makeTables(SAMPLE_SCRIPT);
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.output, "error -805\n");
}

TEST_F(EndToEndTest, DatabaseThatDoesNotExist) {
    // Removing a file that is not there is no error, so this also holds for a fresh folder.
    fs::remove(folder / "sample.db");
#ifdef VANTOR_TEST_ON_POSTGRES
    // The server is reachable but the test makes no database of this name, so the connect itself
    // has to fail.
    setenv("VANTOR_DB_SAMPLE", vantor::testing::withDatabase(server->uri(), server->name() + "_none").c_str(), 1);
#endif
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.output, "connect failed -1013\n");
    // A failed connect must not leave an empty database behind, or the next attempt would find one
    // and fail differently.
    EXPECT_FALSE(fs::exists(folder / "sample.db"));
}

// Two connections in one program: the sample and an archive with the same
// tables and the program's package, bound there from its bind file.
TEST_F(EndToEndTest, ExampleArchiveMovesOrdersBetweenTwoConnections) {
    useDatabaseOfExample("archive");
    if (HasFatalFailure()) return;
#ifdef VANTOR_TEST_ON_POSTGRES
    // Declared at test level, so the object outlives both runs of the program and the checks after
    // them.
    vantor::testing::PgDatabase archive;
    ASSERT_TRUE(archive.ok()) << archive.error();
    setenv("VANTOR_DB_ARCHIVE", archive.uri().c_str(), 1);
    db::Target archiveTarget = archive.target("ARCHIVE");
    {
        // makeTables works on the sample only, so the same steps are repeated here for the
        // archive.
        std::ifstream file(EXAMPLE_SCRIPT);
        std::stringstream text;
        text << file.rdbuf();
        auto connection = db::openOrCreate(archiveTarget);
        ASSERT_TRUE(connection.ok()) << connection.error().message;
        ASSERT_TRUE((*connection)->execute(text.str()).ok());
    }
    const Outcome bound = run(std::string(VBIND) + " '" +
                              (fs::path(EXAMPLE_WORK) / "vprep-example_archive" / "ARCHIVE.BND").string() +
                              "' ARCHIVE");
    ASSERT_EQ(bound.exitCode, 0) << bound.output;
#else
    // The copy brings the tables, the rows and the package along, so no separate bind is needed
    // here.
    fs::copy_file(folder / "sample.db", folder / "archive.db");
    db::Target archiveTarget;
    archiveTarget.location = (folder / "archive.db").string();
#endif
    // The counterpart of query() for either database. It gives the first column only, and a text
    // that begins with "delete" is executed instead, with an empty string for success.
    auto rowsOf = [&](const db::Target& where, const std::string& sql) {
        auto connection = db::open(where);
        if (!connection) return "<" + connection.error().message + ">";
        if (sql.rfind("delete", 0) == 0) return std::string((*connection)->execute(sql).ok() ? "" : "<failed>");
        auto statement = (*connection)->prepare(sql);
        if (!statement) return "<" + statement.error().message + ">";
        std::string rows;
        for (auto row = (*statement)->step(); row.ok() && *row; row = (*statement)->step())
            rows += std::string((*statement)->text(0)) + "\n";
        return rows;
    };
    // The archive was made like the sample and so holds the same orders. They are cleared first,
    // so that what is found there later must have been moved by the program.
    ASSERT_EQ(rowsOf(archiveTarget, "delete from orders"), "");
    const Outcome r = run(std::string(EXAMPLE_archive) + " 2026-02-12");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "2 order(s) placed before 2026-02-12 archived\n");
    // Orders 1 and 2 lie before the cut-off and 3 and 4 do not. Checking both sides shows a move:
    // a mere copy would leave four rows here.
    EXPECT_EQ(query("select id from orders order by id"), "3\n4\n");
    EXPECT_EQ(rowsOf(archiveTarget, "select id from orders order by id"), "1\n2\n");
    // Again: nothing left to move, and nothing moved twice.
    const Outcome again = run(std::string(EXAMPLE_archive) + " 2026-02-12");
    EXPECT_EQ(again.output, "0 order(s) placed before 2026-02-12 archived\n");
    EXPECT_EQ(rowsOf(archiveTarget, "select id from orders order by id"), "1\n2\n");
#ifdef VANTOR_TEST_ON_POSTGRES
    // The environment belongs to the whole process, and SetUp clears only the entry for SAMPLE.
    unsetenv("VANTOR_DB_ARCHIVE");
#endif
}

TEST_F(EndToEndTest, ExampleQueryConsole) {
    useDatabaseOfExample("query");
    // One line per case: a blank line, leading blanks with a semicolon, a query without rows, two
    // statements that fail and a join. The text is put in single quotes for the shell, so it must
    // not contain one. The delete after quit must not be run.
    const char* input =
        "select id, name, salary, hired from staff where dept = 10 order by id\n"
        "\n"
        "  select title from departments where id > 100;\n"
        "update staff set bonus = 50 where bonus is null\n"
        "select * from nowhere\n"
        "insert into departments values (40, null)\n"
        "select s.name, d.title from staff s join departments d on d.id = s.dept where s.bonus < 100 order by s.id\n"
        "quit\n"
        "delete from staff\n";
    // printf gets the text as an argument to %s, so percent signs and backslashes in it would stay
    // as they are. The exit status is that of the last command in the pipe, the console.
    const Outcome r = run(std::string("printf '%s' '") + input + "' | " + EXAMPLE_query);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The database's own words in an error message differ between
    // backends: only the code is compared.
    std::istringstream lines(r.output);
    std::string line, shown;
    while (std::getline(lines, line)) {
        // Keeps the line up to its first colon, as in "error -204:". An error line without a colon
        // would become empty and fail the comparison.
        if (line.rfind("error ", 0) == 0) line = line.substr(0, line.find(':') + 1);
        shown += line + "\n";
    }
    // Columns are as wide as their widest entry, with numbers to the right and text to the left.
    // The console goes on after both errors. The join finds the four people whose bonus the update
    // has just set to 50, so later statements see earlier changes.
    EXPECT_EQ(shown,
              "id | name   | salary | hired\n"
              "---+--------+--------+-----------\n"
              " 1 | Ada    |   7200 | 2019-03-01\n"
              " 2 | Grace  |   6900 | 2020-07-15\n"
              " 3 | Edsger |   NULL | 2024-01-08\n"
              "(3 rows)\n"
              "title\n"
              "-----\n"
              "(0 rows)\n"
              "4 rows changed\n"
              "error -204:\n"
              "error -803:\n"
              "name    | title\n"
              "--------+------------\n"
              "Ada     | Engineering\n"
              "Edsger  | Engineering\n"
              "Ken     | Sales\n"
              "Frances | Accounts\n"
              "(4 rows)\n")
        << r.output;
    // Shows two things at once: the update outlasted the console, and the delete after quit did
    // not empty the table.
    EXPECT_EQ(query("select count(*) from staff where bonus = 50"), "4\n");
    // The insert answered with -803 left no row behind, so the three original departments remain.
    EXPECT_EQ(query("select count(*) from departments"), "3\n");
}

// Statements are checked in the order they are written, the program runs
// them in its own: a function above main that uses a table main creates,
// or one below a DROP that runs while the table exists, is checked at the
// end against the table's nearest CREATE TABLE, with a warning naming it;
// when it fails there, nothing is stored and vprep exits 1.  A table no DDL
// of the program knows is refused at its place.  The package stored is
// bound again from its bind file, which checks the same way.
TEST_F(EndToEndTest, ProgramDdlIsCheckedInTheOrderTheProgramRunsIt) {
    makeTables(SAMPLE_SCRIPT);
    const std::string head =
        "EXEC SQL INCLUDE SQLCA;\n"        // 1
        "EXEC SQL BEGIN DECLARE SECTION;\n"  // 2
        "int x;\n"                           // 3
        "char t[21];\n"                      // 4
        "EXEC SQL END DECLARE SECTION;\n";   // 5
    const std::string main =
        "int main() {\n"                                        // 11
        "    EXEC SQL CONNECT TO SAMPLE;\n"                     // 12
        "    EXEC SQL CREATE TABLE a1 (a INTEGER, b TEXT);\n"   // 13
        "    EXEC SQL DROP TABLE a1;\n"                         // 14
        "    return 0;\n"                                       // 15
        "}\n";                                                  // 16
    struct Case {
        const char* name;
        std::string above;  // lines 6 to 10, above main
        std::string below;  // from line 17
        int exitCode;
        std::vector<std::string> said;  // on standard error, in this order
        bool stored;
    };
    const Case cases[] = {
        {"used above its CREATE",
         "void get() {\n"
         "    EXEC SQL SELECT a INTO :x FROM a1 WHERE b = :t;\n"
         "    EXEC SQL DECLARE c CURSOR FOR SELECT a, b FROM a1;\n"
         "}\n\n",
         "void fetch() {\n"
         "    EXEC SQL OPEN c;\n"
         "    EXEC SQL FETCH c INTO :x, :t;\n"
         "}\n",
         0,
         {"warning: line 7: table a1 does not exist where the statement stands; the program creates it at line 13",
          "warning: line 8: table a1", "access program created"},
         true},
        {"used below its DROP", "\n\n\n\n\n",
         "void put() {\n"
         "    EXEC SQL INSERT INTO a1 VALUES (:x, :t);\n"
         "}\n",
         0,
         {"warning: line 18: table a1 does not exist where the statement stands; the program creates it at line 13",
          "access program created"},
         true},
        {"a table no DDL knows",
         "void get() {\n"
         "    EXEC SQL SELECT a INTO :x FROM a2;\n"
         "}\n\n\n",
         "", 1, {"prog3.sqc:7: error: sqlcode -204", "access program not created"}, false},
        {"checked at the end and failing there",
         "void get() {\n"
         "    EXEC SQL DECLARE c CURSOR FOR SELECT a, b FROM a1;\n"
         "    EXEC SQL OPEN c;\n"
         "    EXEC SQL FETCH c INTO :x, :x;\n"
         "}\n",
         "void put() {\n"
         "    EXEC SQL UPDATE a1 SET c = 1;\n"
         "}\n",
         1,
         {"warning: line 7: table a1", "line 9: host variable x (int) cannot hold column b",
          "line 18: the statement names a column that does not exist", "the package PROG4 is not stored: 2 statement(s)",
          "access program not created"},
         false},
    };
#ifdef VANTOR_TEST_ON_POSTGRES
    const std::string packages = "vantor.packages";
#else
    const std::string packages = "vantor_packages";
#endif
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A program of its own for each case, so that each stores its own
        // package or none.
        const std::string program = "prog" + std::to_string(++number);
        {
            std::ofstream source(folder / (program + ".sqc"));
            source << head << c.above << main << c.below;
        }
        const Outcome r = run(std::string(VPREP) + " " + program + ".sqc SAMPLE /B");
        EXPECT_EQ(r.exitCode, c.exitCode) << r.output;
        std::size_t at = 0;
        for (const std::string& words : c.said) {
            std::size_t found = r.output.find(words, at);
            EXPECT_NE(found, std::string::npos) << "\"" << words << "\" (in order) in\n" << r.output;
            if (found != std::string::npos) at = found + words.size();
        }
        std::string name = program;
        for (char& letter : name) letter = char(std::toupper(static_cast<unsigned char>(letter)));
        EXPECT_EQ(query("select count(*) from " + packages + " where program = '" + name + "'"), c.stored ? "1\n" : "0\n");
        EXPECT_EQ(query("select count(*) from staff"), "3\n");
        if (!c.stored) continue;
        const Outcome bound = run(std::string(VBIND) + " " + program + ".bnd SAMPLE");
        EXPECT_EQ(bound.exitCode, 0) << bound.output;
    }
}

}  // namespace
