// Runs the program in generated form against a database holding its
// package, and checks what it printed and what it left in the database.
#include "runtime_fixture.h"

// Declared at global scope because the definition lives there; inside the namespace below it would
// name another function and fail to link.
int runGeneratedProgram(char* out, size_t size);

namespace vantor::runtime::testing {
namespace {

class GeneratedFormTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The program connects to genform, not SAMPLE, so the fixture's setup connection is
        // replaced by one to genform.db. From here run, store, text and scalar all work on that
        // database.
        auto opened = db::openOrCreate(target("genform.db"));
        ASSERT_TRUE(opened.ok());
        setup = std::move(*opened);
        run("create table staff(id integer primary key, name text, hired date, start time, active integer,"
            " code char(3), qty integer, price real, note text)");
        run("insert into staff values (1, 'Alice', '2020-05-17', '08:15:00', 1, 'ABC', 7, 9.5, null),"
            " (2, 'Bob', '2021-01-02', '17:00:00', 0, 'XYZ', 2, 1.25, 'x')");
        package.programName = "GENFORM";
        package.token = "00112233445566aa";
        package.options.dateFormat = 1;  // USA
        using Kind = db::SectionKind;
        package.sections = {
            section(1, Kind::Query,
                    "select name, hired, start, active, code, qty, price, note from staff where id = $1", 1, 8),
            cursorSection(2, "C1", "select id, name from staff order by id"),
            section(3, Kind::Modify, "insert into staff(id, name, hired, start, active) values ($1, $2, $3, $4, $5)",
                    5),
            section(4, Kind::Immediate, ""),
        };
        // Section numbers must match the second argument of the program's sqlacall calls: 1 the
        // SELECT, 2 the cursor, 3 the INSERT, 4 the EXECUTE IMMEDIATE.
        store();
    }
};

TEST_F(GeneratedFormTest, RunsAndLeavesItsChanges) {
    char out[512] = "";
    ASSERT_EQ(runGeneratedProgram(out, sizeof out), 0) << message() << "\n" << out;
    // The package's date format turns 2020-05-17 into 05/17/2020, and the closing -1 is the
    // indicator of Alice's null note.
    EXPECT_STREQ(out,
                 "Alice|05/17/2020|08:15 AM|1|ABC|7|9.50|-1\n"
                 "1 Alice\n"
                 "2 Bob\n");
    EXPECT_EQ(text("select name || ' ' || hired || ' ' || start || ' ' || active || ' ' || ifnull(qty, 'null') from staff"
                   " where id = 3"),
              "Carol 2025-12-24 09:30:00 1 null");
    // Carol's qty is null and stays null after adding 1, so sum skips it: 8 + 3 = 11.
    EXPECT_EQ(scalar("select sum(qty) from staff"), (7 + 1) + (2 + 1));
}

}  // namespace
}  // namespace vantor::runtime::testing
