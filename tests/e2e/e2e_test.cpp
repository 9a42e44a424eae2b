// Runs the precompiled programs, each on its own copy of the sample
// database, and checks what they print and what they leave behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "db/db.h"

namespace {

namespace fs = std::filesystem;
namespace db = vantor::db;

struct Outcome {
    std::string output;
    int exitCode = -1;
    bool crashed = false;
};

class EndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantor-e2e-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        setenv("VANTOR_DB_PATH", folder.c_str(), 1);
        unsetenv("VANTOR_DB_SAMPLE");
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // Puts the database a program was precompiled against, with its
    // package, into the test's folder.
    void useDatabaseOf(const char* program, const char* databases = DATABASES) {
        fs::copy_file(fs::path(databases) / program / "sample.db", folder / "sample.db",
                      fs::copy_options::overwrite_existing);
    }
    void useDatabaseOfExample(const char* example) { useDatabaseOf(example, EXAMPLE_DATABASES); }

    // Runs a command in the test's folder and collects its standard output.
    Outcome run(const std::string& command) {
        Outcome result;
        const std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
        FILE* pipe = popen(line.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[4096];
        size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
        const int status = pclose(pipe);
        if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        // The shell reports a child killed by a signal as 128 + the signal.
        result.crashed = WIFSIGNALED(status) || result.exitCode > 128;
        return result;
    }

    // The rows a query gives, one line each, columns joined by |.
    std::string query(const std::string& sql) {
        db::Target target;
        target.location = (folder / "sample.db").string();
        auto connection = db::open(target);
        if (!connection) return "<" + connection.error().message + ">";
        auto statement = (*connection)->prepare(sql);
        if (!statement) return "<" + statement.error().message + ">";
        std::string rows;
        for (;;) {
            auto row = (*statement)->step();
            if (!row) return "<" + row.error().message + ">";
            if (!*row) break;
            for (int c = 0; c < (*statement)->columnCount(); ++c) {
                if (c > 0) rows += '|';
                rows += (*statement)->isNull(c) ? "null" : std::string((*statement)->text(c));
            }
            rows += '\n';
        }
        return rows;
    }

    fs::path folder;
};

TEST_F(EndToEndTest, CursorOverManyRows) {
    useDatabaseOf("cursor_report");
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The squares of 11 to 5000.
    const long long sum = 5000LL * 5001 * 10001 / 6 - 385;
    EXPECT_EQ(r.output, "rows 4990 first 11 last 5000 sum " + std::to_string(sum) + " of 5000\n");
}

TEST_F(EndToEndTest, IndicatorsNullsAndTruncation) {
    useDatabaseOf("nulls");
    const Outcome r = run(PROGRAM_nulls);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "code 0 name 'Barth' nameInd 11 warn 'WW' deptInd -1 salaryInd -1\n"
              "without indicator -305\n"
              "code 0 name 'Ann' nameInd 0 dept 'Sales' warn ' '\n"
              "update 0 rows 1\n"
              "update 100 rows 0\n");
    EXPECT_EQ(query("select id, dept from staff order by id"), "1|null\n2|null\n3|Ops\n");
}

TEST_F(EndToEndTest, WheneverDoGotoFlagAndWarning) {
    useDatabaseOf("whenever");
    const Outcome r = run(PROGRAM_whenever);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "report -803 23505\n"
              "report -803 23514\n"
              "flag 1\n"
              "flag 0\n"
              "warned 'ren' 500\n"
              "jumped -803 after 2 reports\n");
    EXPECT_EQ(query("select id, what, amount from ledger order by id"), "1|rent|500\n4|food|20\n5|fine|1\n");
}

TEST_F(EndToEndTest, CommitRollbackAndHowARunEnds) {
    struct Case {
        const char* ending;
        bool crashes;
        const char* ledger;
    };
    const Case cases[] = {
        {"commit", false, "committed\nlast\n"},
        {"disconnect", false, "committed\n"},
        {"crash", true, "committed\n"},  // committed work survives the crash, the rest is gone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        useDatabaseOf("transactions");
        const Outcome r = run(std::string(PROGRAM_transactions) + " " + c.ending);
        EXPECT_EQ(r.crashed, c.crashes) << r.output;
        const std::string inserts = "insert committed 0\ninsert rolled back 0\ninsert last 0\n";
        EXPECT_EQ(r.output.substr(0, inserts.size()), inserts) << r.output;
        EXPECT_EQ(query("select what from ledger order by id"), c.ledger);
    }
}

TEST_F(EndToEndTest, ProgramThatNeverConnects) {
    useDatabaseOf("never_connects");
    const Outcome r = run(PROGRAM_never_connects);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "select -1024 08003\ncommit -1024\n");
}

TEST_F(EndToEndTest, DeclarableTypesAndDateFormat) {
    useDatabaseOf("types");
    const Outcome r = run(PROGRAM_types);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "0 [Ann] [Sales] [team lead] 04/01/2019 08:30 AM 1 52000.5 1 04/01/2019\n"
              "insert 0\n"
              "bad date -180\n");
    EXPECT_EQ(query("select name, dept, note, hired, start, active, salary from staff where id >= 4"),
              "Dee|Lab|new|2024-02-29|19:15:00|1|1234.5\n");
}

TEST_F(EndToEndTest, DynamicStatements) {
    useDatabaseOf("dynamic");
    const Outcome r = run(PROGRAM_dynamic);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "prepare 0\n"
              "execute 1 0\nexecute 2 0\nexecute 3 0\n"
              "immediate 0 rows 2\n"
              "bad immediate -204\n");
    EXPECT_EQ(query("select id, what, amount from ledger order by id"), "1|item 1|10\n2|item 2|21\n3|item 3|31\n");
}

TEST_F(EndToEndTest, ProgramPrecompiledAgainIsOutOfDate) {
    useDatabaseOf("cursor_report");
    fs::copy_file(fs::path(PROGRAM_SOURCES) / "cursor_report.sqc", folder / "cursor_report.sqc");
    const Outcome precompiled = run(std::string(VPREP) + " cursor_report.sqc SAMPLE");
    ASSERT_EQ(precompiled.exitCode, 0) << precompiled.output;
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.output, "error -818\n");
}

TEST_F(EndToEndTest, DatabaseWithoutThePackage) {
    std::ifstream script(SAMPLE_SCRIPT);
    std::stringstream text;
    text << script.rdbuf();
    fs::remove(folder / "sample.db");
    db::Target target;
    target.location = (folder / "sample.db").string();
    auto connection = db::openOrCreate(target);
    ASSERT_TRUE(connection.ok());
    ASSERT_TRUE((*connection)->execute(text.str()).ok());
    connection->reset();
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.output, "error -805\n");
}

TEST_F(EndToEndTest, DatabaseThatDoesNotExist) {
    fs::remove(folder / "sample.db");
    const Outcome r = run(PROGRAM_cursor_report);
    EXPECT_EQ(r.output, "connect failed -1013\n");
    EXPECT_FALSE(fs::exists(folder / "sample.db"));
}

TEST_F(EndToEndTest, ExampleReport) {
    useDatabaseOfExample("report");
    const Outcome r = run(EXAMPLE_report);
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output,
              "10 Engineering\n"
              "  Ada                     7200.00\n"
              "  Edsger                  not set\n"
              "  Grace                   6900.00\n"
              "20 Sales\n"
              "  Barbara                 5100.00\n"
              "  Ken                     4800.00\n"
              "30 Accounts\n"
              "  Frances                 5600.00\n");
}

TEST_F(EndToEndTest, ExampleRaise) {
    useDatabaseOfExample("raise");
    const Outcome r = run(std::string(EXAMPLE_raise) + " 10 5");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "department 10: 3 salaries changed\n");
    EXPECT_EQ(query("select name, salary, ifnull(bonus, 'null') from staff where dept = 10 order by id"),
              "Ada|7560.0|null\nGrace|7245.0|500.0\nEdsger|7245.0|null\n");
    EXPECT_EQ(query("select dept, percent, changed from raises"), "10|5.0|3\n");
    EXPECT_EQ(query("select count(*) from staff where dept <> 10 and salary is null"), "0\n");
}

TEST_F(EndToEndTest, ExampleDynamic) {
    useDatabaseOfExample("dynamic");
    const Outcome r = run(std::string(EXAMPLE_dynamic) + " 'UPDATE staff SET bonus = 100 WHERE bonus IS NULL'");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "4 row(s) changed\n");
    EXPECT_EQ(query("select id, title from departments where id > 30 order by id"), "40|Research\n50|Support\n");
    EXPECT_EQ(query("select count(*) from staff where bonus = 100"), "4\n");
    useDatabaseOfExample("dynamic");
    const Outcome bad = run(std::string(EXAMPLE_dynamic) + " 'UPDATE nowhere SET x = 1'");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_EQ(bad.output, "dynamic SQL failed: -204\n");
    EXPECT_EQ(query("select count(*) from departments"), "3\n");  // the failed run rolled back its inserts
}

}  // namespace
