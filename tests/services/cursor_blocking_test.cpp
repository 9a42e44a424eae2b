// Which cursors a precompilation without a K option stores as blocking:
// those whose tables the program does not write, directly or through a
// view, a trigger, a foreign key's action or a partition, on SQLite and on
// PostgreSQL (skipped without a test server).
#include <gtest/gtest.h>

#include <cstdlib>

#include "db/package.h"
#include "services_harness.h"
#ifdef VANTOR_WITH_POSTGRES
#include "tests/support/pg_database.h"
#endif

namespace vantor::services::testing {
namespace {

// Checks which cursors are marked as blocking in the stored package, depending on what else the
// program does. Each case is a whole precompilation: runCases starts it, declares the variables,
// compiles the shared cursors and then the case's statements, finishes it, and loads the package
// through a second connection to compare the marks. The two tests supply a schema, a set of
// cursors and a table of cases, one for SQLite and one for PostgreSQL. Both connections must reach
// the same database, or the package would not be found.
struct Case {
    const char* name;
    std::vector<const char*> statements;  // beside the cursors every program declares
    const char* blocking;                 // the cursors stored as blocking
    // Pairs of option number and value. Number 5 is the K option, with 0 for UNAMBIG, 1 for ALL
    // and 2 for NO; the default leaves it out, so the choice is made cursor by cursor.
    std::vector<OptionEntry> options = {{1, 0}, {2, 1}, {3, 1}};
    // The package-wide value is 2 both for /K=NO and when single cursors are marked, so only the
    // list of names tells these two apart. A program that only reads gets 0 and no marks.
    uint32_t packageBlocking = 2;
};

class CursorBlockingTest : public ServicesTest {
protected:
    // Precompiles, for each case, the cursors and the case's statements
    // against `alias`, and compares what the stored package says.
    void runCases(const std::string& alias, db::Connection& check,
                  const std::vector<std::pair<const char*, const char*>>& cursors, const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Names of this run's own: the harness keeps the first ID of a name.
            const std::string suffix = std::to_string(++run_);
            // Adds the suffix right after each :x and :t, so in the third case :x becomes :x3. It
            // searches plain text, so a variable such as :total would be split into :t3otal;
            // statements in the cases should use only these two names. The search goes on behind
            // the name found, so it ends.
            auto named = [&](std::string text) {
                for (const char* name : {":x", ":t"})
                    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 2))
                        text.insert(at + 2, suffix);
                return text;
            };
            ASSERT_EQ(start("prog.sqc", alias, "", c.options), 0) << message();
            declare("x" + suffix, 496, 4);
            declare("t" + suffix, 460, 80);
            // The cursors are compiled before the statements that write, so the decision about
            // blocking cannot be made at the declaration: it needs the whole program.
            for (const auto& [cursor, query] : cursors)
                ASSERT_EQ(compile(std::string("DECLARE ") + cursor + " CURSOR FOR " + query).sqlcode, 0) << message();
            for (const char* statement : c.statements) ASSERT_EQ(compile(named(statement)).sqlcode, 0) << message();
            // The package can be loaded only after this call, which ends the precompilation and
            // stores it. Every case uses the same program name, so each load has to find the
            // package of the latest run.
            ASSERT_EQ(finish(1), 0) << message();
            auto package = db::loadPackage(check, "PROG");
            // Loading can succeed and still find nothing, so both levels are tested before the
            // package is used.
            ASSERT_TRUE(package.ok() && *package) << (package.ok() ? "no package" : package.error().message);
            std::string blocking;
            for (const db::Section& section : (*package)->sections) {
                if (!section.blocks) continue;
                EXPECT_EQ(section.kind, db::SectionKind::Cursor);
                // Names are joined in section order with single blanks, as in "B D", so the
                // expected lists must follow the order in which the cursors are declared.
                blocking += (blocking.empty() ? "" : " ") + section.cursorName;
            }
            EXPECT_EQ(blocking, c.blocking);
            EXPECT_EQ((*package)->options.blocking, c.packageBlocking);
        }
    }

    // GoogleTest builds a new fixture object for each test, so the count starts again at 0 and the
    // first case gets the suffix 1.
    int run_ = 0;
};

TEST_F(CursorBlockingTest, OnSqlite) {
    auto check = connect();
    ASSERT_TRUE(check);
    // Each object gives one indirect way to reach a table: the trigger writes audit when noisy is
    // written, the view reads staff, and deleting from dept deletes rows of member.
    ASSERT_TRUE(check->execute("CREATE TABLE log(id INTEGER, note TEXT);"
                               "CREATE TABLE audit(id INTEGER);"
                               "CREATE TABLE noisy(id INTEGER);"
                               "CREATE TRIGGER noisy_audit AFTER INSERT ON noisy BEGIN INSERT INTO audit VALUES (new.id); END;"
                               "CREATE VIEW staff_names AS SELECT name FROM staff;"
                               "CREATE TABLE member(id INTEGER, dept INTEGER REFERENCES dept(id) ON DELETE CASCADE);")
                    .ok());
    const std::vector<std::pair<const char*, const char*>> cursors = {
        {"A", "SELECT id FROM staff"},
        {"B", "SELECT title FROM dept"},
        {"C", "SELECT name FROM staff_names"},
        {"D", "SELECT id FROM member"},
        {"E", "SELECT title FROM dept WHERE id IN (SELECT dept FROM staff)"},
    };
    // The expected list is what remains after removing the cursors that read a written table.
    // UPDATE staff removes A, C through the view and E through its subquery, leaving "B D"; DELETE
    // FROM dept removes B and E, and D through the cascade, leaving "A C". The insert into noisy
    // removes all of them, although its trigger writes only audit, which no cursor reads: triggers
    // are not followed but taken as able to write anything.
    const std::vector<Case> cases = {
        {"reads only: every read-only cursor blocks as UNAMBIG", {}, "", {{1, 0}, {2, 1}, {3, 1}}, 0},
        {"writes another table", {"INSERT INTO log VALUES (:x, 'a')"}, "A B C D E"},
        {"reads what it writes another table from", {"INSERT INTO log SELECT id, name FROM staff"}, "A B C D E"},
        {"writes a cursor's table, read by a view and a subquery too", {"UPDATE staff SET dept = :x"}, "B D"},
        {"the table's name qualified, quoted, in other letters", {"DELETE FROM main.\"STAFF\" WHERE id = :x"}, "B D"},
        {"a foreign key's action writes the referencing table", {"DELETE FROM dept WHERE id = :x"}, "A C"},
        {"a trigger may write any table", {"INSERT INTO noisy VALUES (:x)"}, ""},
        {"DDL", {"CREATE TABLE scratch(a INTEGER)"}, ""},
        {"dynamic SQL", {"PREPARE s FROM :t"}, ""},
        {"immediate SQL", {"EXECUTE IMMEDIATE :t"}, ""},
        {"scroll and FOR UPDATE cursors never block",
         {"DECLARE S SCROLL CURSOR FOR SELECT title FROM dept", "DECLARE U CURSOR FOR SELECT id FROM log FOR UPDATE",
          "UPDATE log SET note = 'b' WHERE CURRENT OF U"},
         "A B C D E"},
        {"/K=NO", {"INSERT INTO log VALUES (:x, 'a')"}, "", {{1, 0}, {2, 1}, {3, 1}, {5, 2}}, 2},
        {"/K=ALL", {"INSERT INTO log VALUES (:x, 'a')"}, "", {{1, 0}, {2, 1}, {3, 1}, {5, 1}}, 1},
        {"/K=UNAMBIG", {"INSERT INTO log VALUES (:x, 'a')"}, "", {{1, 0}, {2, 1}, {3, 1}, {5, 0}}, 0},
    };
    runCases("SAMPLE", *check, cursors, cases);
}

#ifdef VANTOR_WITH_POSTGRES
TEST_F(CursorBlockingTest, OnPostgres) {
    VANTOR_NEED_POSTGRES();
    vantor::testing::PgDatabase server;
    ASSERT_TRUE(server.ok()) << server.error();
    // The alias PGSAMPLE is resolved through this variable, so it must be set before runCases
    // starts a precompilation with that alias.
    setenv("VANTOR_DB_PGSAMPLE", server.uri().c_str(), 1);
    auto check = db::open(server.target("PGSAMPLE"));
    ASSERT_TRUE(check.ok()) << check.error().message;
    // The order counts, since the trigger needs its function and the view and the partition need
    // their tables. Running the statements singly lets a failure show which one it was.
    for (const char* sql : {
             "CREATE TABLE staff(id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, dept INTEGER)",
             "CREATE TABLE dept(id INTEGER PRIMARY KEY, title TEXT)",
             "CREATE TABLE log(id INTEGER, note TEXT)",
             "CREATE TABLE audit(id INTEGER)",
             "CREATE TABLE noisy(id INTEGER)",
             "CREATE FUNCTION noisy_audit() RETURNS trigger LANGUAGE plpgsql AS"
             " $$ BEGIN INSERT INTO audit VALUES (NEW.id); RETURN NEW; END $$",
             "CREATE TRIGGER noisy_audit AFTER INSERT ON noisy FOR EACH ROW EXECUTE FUNCTION noisy_audit()",
             "CREATE VIEW staff_names AS SELECT name FROM staff",
             "CREATE TABLE member(id INTEGER, dept INTEGER REFERENCES dept(id) ON DELETE CASCADE)",
             "CREATE TABLE events(id INTEGER, day DATE) PARTITION BY RANGE (day)",
             "CREATE TABLE events_2026 PARTITION OF events FOR VALUES FROM ('2026-01-01') TO ('2027-01-01')",
             "CREATE FUNCTION touch(k INTEGER) RETURNS INTEGER LANGUAGE sql AS $$ INSERT INTO audit VALUES (k) RETURNING k $$",
             "CREATE PROCEDURE noop() LANGUAGE sql AS $$ SELECT 1 $$",
             "CREATE SEQUENCE seen",
         })
        ASSERT_TRUE((*check)->execute(sql).ok()) << sql;
    const std::vector<std::pair<const char*, const char*>> cursors = {
        {"A", "SELECT id FROM staff"},
        {"B", "SELECT title FROM dept"},
        {"C", "SELECT name FROM staff_names"},
        {"D", "SELECT id FROM member"},
        {"E", "SELECT id FROM events"},
        {"F", "SELECT id, nextval('seen') FROM dept"},  // run ahead, the sequence would move ahead
    };
    // A partition and its parent count as one table in both directions, so writing either removes
    // E. The function touch has no volatility given, which PostgreSQL takes as VOLATILE, and its
    // call clears the list just as a trigger does; so does CALL, even for a procedure that only
    // selects. F appears in no list because of its nextval.
    const std::vector<Case> cases = {
        {"writes another table", {"INSERT INTO log VALUES (:x, 'a')"}, "A B C D E"},
        {"writes a cursor's table, read by a view too", {"UPDATE staff SET dept = :x"}, "B D E"},
        {"a foreign key's action writes the referencing table", {"DELETE FROM dept WHERE id = :x"}, "A C E"},
        {"a partition written, its parent read", {"INSERT INTO events_2026 VALUES (:x, '2026-05-01')"}, "A B C D"},
        {"a partitioned table written", {"DELETE FROM public.events WHERE id = :x"}, "A B C D"},
        {"a trigger may write any table", {"INSERT INTO noisy VALUES (:x)"}, ""},
        {"a volatile function of the database's own may write any table", {"UPDATE log SET id = touch(id)"}, ""},
        {"CALL", {"CALL noop()"}, ""},
        {"/K=NO", {"INSERT INTO log VALUES (:x, 'a')"}, "", {{1, 0}, {2, 1}, {3, 1}, {5, 2}}, 2},
    };
    runCases("PGSAMPLE", **check, cursors, cases);
    // A fatal failure inside runCases returns only from that method, so the variable is still
    // removed here and does not reach later tests.
    unsetenv("VANTOR_DB_PGSAMPLE");
}
#endif

}  // namespace
}  // namespace vantor::services::testing
