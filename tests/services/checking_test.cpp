// Checking against the database and the statement's own rules: each kind of
// fault gives its code and a message that names the object.
#include <gtest/gtest.h>

#include "services/checker.h"
#include "services_harness.h"

namespace vantor::services::testing {
namespace {

// Feeds statements to the services one at a time and compares the code and message each one gives,
// with warnings read from the ca structure. The fixture adds host variables of further types to
// the started services, and each test then works in one session, so a table, cursor or declaration
// made by one statement is still there for the next. Refusals go through expectRefused, while
// accepted statements are compiled directly and must give code 0. The last test leaves this
// session aside and calls checkStatement and checkSection on a connection, with the host variables
// passed in as a list.
class CheckingTest : public StartedServicesTest {
protected:
    void SetUp() override {
        StartedServicesTest::SetUp();
        // The two numbers are the type code and the length in bytes, and together they decide the
        // type a message names: 496 with length 8 is reported as long int, while 496 with length 4
        // is an int.
        declare("s", 500, 2);
        declare("when", 384, 10);
        declare("amount", 480, 8);
        declare("total", 496, 8);  // a long int
        declare("flag", 452, 1);   // a Boolean: an int the run-time reads whole
    }

    // Compiles the statement for real, so what a refusal leaves behind in the session stays for
    // later calls. The words are searched for anywhere in the message, so a fragment is enough.
    // The checks are EXPECTs, which lets a table of cases run to its end after a failure, and the
    // trace says which statement failed.
    void expectRefused(const char* statement, int32_t code, const char* words) {
        SCOPED_TRACE(statement);
        Compiled compiled = compile(statement);
        EXPECT_EQ(compiled.sqlcode, code) << compiled.message;
        EXPECT_NE(compiled.message.find(words), std::string::npos) << compiled.message;
        // The right code is not enough: a refused statement must also leave no task, so a checker
        // that reported the fault and still produced work would fail here.
        EXPECT_TRUE(compiled.tasks.empty());
    }
};

TEST_F(CheckingTest, FaultsGiveTheirCodeAndNameTheObject) {
    struct Case {
        const char* statement;
        int32_t code;
        const char* words;
    };
    // In the case with the quoted name it's, the statement refers to :x twice, but the quote opens
    // a literal for the precompiler that swallows the second one, hence 2 against 1. Cursor and
    // statement names are expected in upper case (nowhere gives NOWHERE), while host variables
    // keep their spelling.
    const Case cases[] = {
        {"SELECT id INTO :x FROM staf", -204, "no such table: staf"},
        {"SELECT idd INTO :x FROM staff", -206, "no such column: idd"},
        {"UPDATE staff SET bonus = 1", -206, "bonus"},
        {"SELECT id INTO :x FORM staff", -104, "syntax error"},
        {"SELECT id, name INTO :x FROM staff", -326, "names 1 host variable(s) but the result has 2"},
        {"SELECT name INTO :x FROM staff", -303, "x (int) cannot hold column name of type VARCHAR(20)"},
        {"SELECT id INTO :when FROM staff", -303, "when (IDate) cannot hold column id of type INTEGER"},
        {"SELECT hired INTO :amount FROM staff", -303, "use an IDate or a char array"},
        {"SELECT name INTO :total FROM staff", -303, "total (long int) cannot hold column name"},
        {"SELECT salary INTO :flag FROM staff", -303, "flag (fixed char(1)) cannot hold column salary of type REAL"},
        {"SELECT id INTO :nope FROM staff", -312, "Host variable nope is not declared"},
        {"SELECT id INTO : FROM staff", -312, "no host-variable name"},
        {"SELECT id INTO :x :x FROM staff", -303, "Indicator variable x (int) must be a short"},
        {"PREPARE p FROM :x", -303, "cannot hold a statement text"},
        {"INSERT INTO staff(id) VALUES (?)", -104, "parameter marker"},
        {"UPDATE staff SET dept = $1 WHERE id = :x", -104, "parameter marker"},
        {"DELETE FROM staff RETURNING id", -84, "returns rows"},
        {"SELECT id FROM staff", -84, "without INTO"},
        {"SELECT id INTO :x FROM staff WHERE name = 'open", -104, "never closed"},
        {"SELECT id INTO :x, FROM staff", -104, "host variable is missing"},
        // The precompiler reads a quote inside a quoted name as opening a literal.
        {"SELECT id INTO :x FROM staff WHERE \"it's\" = :x", -104, "2 host-variable references but the precompiler found 1"},
        {"INSERT INTO staff VALUES (1) INTO :x", -104, "INTO with host variables belongs to SELECT INTO and FETCH"},
        {"CREATE TABLE t2(a INTEGER DEFAULT :x)", -84, "Host variables cannot be used in CREATE"},
        {"UPDATE staff SET name = 'x' WHERE CURRENT OF c", -501, "DECLARE it FOR UPDATE"},
        {"FETCH nowhere INTO :x", -501, "Cursor NOWHERE is not declared"},
        {"CLOSE nowhere", -501, "NOWHERE"},
        {"EXECUTE t", -514, "Statement T is not prepared"},
        {"OPEN", -104, "OPEN must be followed by a name"},
        {"COMMIT :x", -104, "Host variables are not allowed"},
        {"COMMIT RELEASE", -104, "Unexpected \"RELEASE\""},
        {"CONNECT TO :x", -303, "cannot hold a connection name or a database alias"},
        {"INCLUDE \"file.sqh\"", -104, "single quotes"},
        {"LOCK TABLE staff IN EXCLUSIVE MODE", -84, "\"LOCK TABLE staff IN EXCLUSIVE MODE\" is not a statement"},
        // The precompiler's own text for an overlong statement, ':' and all.
        {"STATEMENT TOO LONG: MORE THAN 65535 CHARACTERS", -84,
         "\"STATEMENT TOO LONG: MORE THAN 65535 CHARACTERS\" is not a statement"},
        {"", -84, "empty"},
    };
    for (const Case& test : cases) expectRefused(test.statement, test.code, test.words);
}

TEST_F(CheckingTest, CompatibleHostTypesPass) {
    // Order matters near the end: the table options has to be created before the SELECT that reads
    // its column shown. The colons in 'a:b' and ':c' stand inside literals, so that statement has
    // :name as its one host variable.
    const char* statements[] = {
        // A narrower number is accepted; the run-time refuses a value that does not fit.
        "SELECT COUNT(*) INTO :s FROM staff",
        "SELECT salary INTO :x FROM staff WHERE id = :s",
        "SELECT hired INTO :when FROM staff",
        "SELECT hired INTO :name FROM staff",
        // A number meets a char array as its exact text, both ways.
        "SELECT id, salary INTO :name, :name FROM staff WHERE salary > :name",
        "SELECT id, name INTO :amount, :name INDICATOR :ni FROM staff WHERE id = 1",
        "SELECT 'a:b' || name INTO :name FROM staff WHERE name <> ':c'",
        "WITH n AS (SELECT id FROM staff) SELECT id INTO :x FROM n",
        "VALUES (1) INTO :x",
        "SELECT COUNT(*), SUM(id) INTO :total, :x FROM staff WHERE dept = :total",
        "SELECT dept INTO :flag FROM staff WHERE id = :flag",
        "CREATE TABLE options(shown BOOLEAN)",
        "SELECT shown INTO :flag FROM options",
        "DECLARE r CURSOR FOR SELECT id FROM staff FOR READ ONLY",
    };
    for (const char* statement : statements) {
        SCOPED_TRACE(statement);
        Compiled compiled = compile(statement);
        EXPECT_EQ(compiled.sqlcode, 0) << compiled.message;
    }
}

// A character host variable written whole into a decimal the database keeps
// only as a double gets a warning with its statement (sqlwarn[0] 'W', the
// text for sqlaintp_api); the table is the program's own, made in the
// precompilation.
TEST_F(CheckingTest, ACharacterVariableIntoAWideDecimalIsWarnedOf) {
    // The columns lie on both sides of the 15 decimal digits a double can hold: amount with 31
    // digits and wide with 16 are warned of, small with 15 and the text column note are not. This
    // is an ASSERT because the cases below all use the table.
    ASSERT_EQ(compile("CREATE TABLE money(id INTEGER, amount DECIMAL(31,2), small NUMERIC(15,2), wide NUMERIC(16),"
                      " note TEXT)")
                  .sqlcode,
              0);
    struct Case {
        const char* statement;
        const char* column;  // the column warned of, or null
    };
    // A value is matched to its column by position, through the column list or, without one, the
    // order of the CREATE: in VALUES (:x, :name, NULL, NULL, NULL) the second value belongs to
    // amount. Rows after the first count too. There is no warning when :name is part of an
    // expression or stands in a WHERE, where it is not stored as it is.
    const Case cases[] = {
        {"INSERT INTO money (id, amount) VALUES (:x, :name)", "amount"},
        {"INSERT INTO money VALUES (:x, :name, NULL, NULL, NULL)", "amount"},
        {"INSERT INTO main.money (\"wide\") VALUES (:name)", "wide"},
        {"INSERT INTO money (id, note) VALUES (1, 'a'), (:x, :name), (2, 'b')", nullptr},
        {"INSERT INTO money (id, amount) VALUES (1, 2), (:x, :name)", "amount"},
        {"UPDATE money SET note = :name, amount = :name WHERE id = :x", "amount"},
        {"UPDATE money SET wide = :name", "wide"},
        {"INSERT INTO money (small, note) VALUES (:name, :name)", nullptr},
        {"INSERT INTO money (id, amount) VALUES (:x, :amount)", nullptr},
        {"UPDATE money SET amount = :name || '' WHERE id = :x", nullptr},
        {"UPDATE money SET note = 'x' WHERE amount = :name", nullptr},
        {"DELETE FROM money WHERE amount = :name", nullptr},
        {"SELECT id INTO :x FROM money WHERE amount = :name", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Compiled compiled = compile(c.statement);
        // A warned statement still succeeds with code 0. If it were refused, the warning fields
        // read below would say nothing about this case, so the test stops.
        ASSERT_EQ(compiled.sqlcode, 0) << compiled.message;
        // The blank is checked as strictly as the 'W', because ca is shared by all the cases: the
        // fourth case would fail if the warning of the third were still set.
        EXPECT_EQ(ca.sqlwarn[0], c.column != nullptr ? 'W' : ' ');
        if (c.column == nullptr) continue;
        // The length is given so that exactly five characters are compared, without counting on a
        // null after them.
        EXPECT_EQ(std::string(ca.sqlstate, 5), "01000");
        const std::string text = message(0, 1024);
        EXPECT_NE(text.find(std::string("The character host variable :name goes into the column ") + c.column),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("which database SAMPLE keeps only as a double"), std::string::npos) << text;
    }
}

// A text that repeats is prepared once, but every use is compared with its
// own host variables, and every DDL makes the next use look again.
TEST_F(CheckingTest, ARepeatedTextIsCheckedAtEachUseAndAfterEachDdl) {
    struct Step {
        const char* statement;
        int32_t code;
    };
    // With the INTO list taken out, the first four steps are the same query, yet the third must
    // fail on the type of :when and the fourth on its two variables for one column. The steps
    // build on each other: the renaming of dept to team is what turns the first statement from
    // accepted into -206.
    const Step steps[] = {
        {"SELECT id INTO :x FROM staff WHERE dept = :s", 0},
        {"SELECT id INTO :x FROM staff WHERE dept = :s", 0},
        {"SELECT id INTO :when FROM staff WHERE dept = :s", -303},
        {"SELECT id INTO :x, :s FROM staff WHERE dept = :s", -326},
        {"CREATE TABLE later (a INTEGER)", 0},
        {"SELECT a INTO :x FROM later", 0},
        {"DROP TABLE later", 0},
        // Checked at the end against its CREATE: it may run before the DROP.
        {"SELECT a INTO :x FROM later", 0},
        {"ALTER TABLE staff RENAME COLUMN dept TO team", 0},
        {"SELECT id INTO :x FROM staff WHERE dept = :s", -206},
        {"SELECT id INTO :x FROM staff WHERE team = :s", 0},
    };
    // A failed DDL step does not stop the loop, so the first failure reported is the one to look
    // at; those after it may only follow from it.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.statement);
        Compiled compiled = compile(step.statement);
        EXPECT_EQ(compiled.sqlcode, step.code) << compiled.message;
    }
}

TEST_F(CheckingTest, MoreReferencesThanTheTokenArrayHoldsAreRefused) {
    std::string statement = "SELECT id INTO :x FROM staff WHERE id IN (:s";
    // The count comes to 302: one :x in the INTO list, the :s already written above and the 300
    // added here.
    for (int i = 0; i < 300; ++i) statement += ", :s";
    statement += ")";
    expectRefused(statement.c_str(), -101, "302 host-variable references but only 300");
}

TEST_F(CheckingTest, HostVariableConflictsAreReportedWhereTheNameIsUsed) {
    declare("dup", 496, 4);
    // The conflict is returned by the declaration itself and then reported again by each statement
    // that uses the name, so the first type does not quietly win.
    EXPECT_EQ(declare("dup", 460, 10), -313);
    EXPECT_EQ(declare("twin", 496, 4), 0);
    EXPECT_EQ(declare("twin", 496, 4), 0);  // the same declaration again is no conflict
    expectRefused("SELECT id INTO :dup FROM staff", -313, "dup is declared twice, as int and as char[10]");
    expectRefused("UPDATE staff SET dept = :dup", -313, "dup is declared twice");
    EXPECT_EQ(compile("SELECT id INTO :twin FROM staff").sqlcode, 0);

    expectRefused("SELECT id INTO :late FROM staff", -312, "late is not declared");
    // The declaration is accepted, but the use before it is remembered: the same SELECT stays
    // refused and only its reason changes from not declared to used too early.
    EXPECT_EQ(declare("late", 496, 4), 0);
    expectRefused("SELECT id INTO :late FROM staff", -312, "late is used before its declaration");
}

TEST_F(CheckingTest, CursorMisuse) {
    // The 5 is the source line of the declaration, which the message for the second DECLARE has to
    // quote.
    ASSERT_EQ(compile("DECLARE c CURSOR FOR SELECT id, name FROM staff", 5).sqlcode, 0);
    expectRefused("DECLARE c CURSOR FOR SELECT id FROM staff", -501, "Cursor C is already declared at line 5");
    // This also shows that the refused second DECLARE did not replace the first: its query has one
    // column, and one variable would have been enough for it.
    expectRefused("FETCH c INTO :x", -326, "names 1 host variable(s) but the result has 2");
    expectRefused("FETCH c INTO :when, :x", -303, "when (IDate) cannot hold column id");
    EXPECT_EQ(compile("FETCH c INTO :x, :name").sqlcode, 0);

    expectRefused("DECLARE broken CURSOR FOR SELECT nosuch FROM staff", -206, "nosuch");
    // The refused cursor is still known by name, so OPEN points back to its declaration instead of
    // calling it undeclared.
    expectRefused("OPEN broken", -501, "refused where it is declared");
    expectRefused("DECLARE e CURSOR FOR DELETE FROM staff", -104, "DECLARE cursor CURSOR");
}

TEST_F(CheckingTest, AStatementBeforeSqlainitIsRefused) {
    // SetUp has already started the services, so they are ended here to reach the state in which a
    // statement comes too early.
    finish(0);
    expectRefused("COMMIT", -1024, "sqlainit comes first");
}

}  // namespace
}  // namespace vantor::services::testing

namespace vantor::services::testing {
namespace {

// The checker on its own, as the bind tool uses it: a statement made into
// a section, and a stored section checked again after the schema changed.
TEST_F(ServicesTest, CheckerOnAConnectionOfItsOwn) {
    auto connection = connect();
    ASSERT_TRUE(connection);
    // The text passed to the checker has bare colons where the names stood, so the order of this
    // list decides which variable belongs to which colon: salary to the first, id to the second.
    const std::vector<db::HostVariable> references = {{"salary", 480, 8, false}, {"id", 496, 4, false}};
    auto section = checkStatement(*connection, "SELECT salary INTO :      FROM staff WHERE id = :  ", references, 7);
    ASSERT_TRUE(section.ok()) << section.error().message;
    EXPECT_EQ(section->kind, db::SectionKind::Query);
    // The INTO list is gone from the text for the database and the input has become $1, while the
    // statement field below gets the names put back at their colons.
    EXPECT_EQ(section->sql, "SELECT salary FROM staff WHERE id = $1");
    EXPECT_EQ(section->statement, "SELECT salary INTO :salary FROM staff WHERE id = :id");
    EXPECT_EQ(section->sourceLine, 7u);
    ASSERT_EQ(section->outputs.size(), 1u);
    ASSERT_EQ(section->inputs.size(), 1u);

    // One colon in the text and an empty list: the counts differ, which is refused with -101
    // rather than paired as far as it goes.
    auto mismatch = checkStatement(*connection, "SELECT salary INTO :  FROM staff", {}, 1);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error().sqlcode, -101);
    EXPECT_FALSE(checkStatement(*connection, "COMMIT", {}, 1).ok()) << "only statements that stand alone";

    // DDL runs only when asked.
    db::Section create = checkStatement(*connection, "CREATE TABLE later(a INTEGER)", {}, 1, {false}).value();
    // The CREATE above was checked with its option false and so did not run; a DELETE from the
    // table must therefore fail.
    auto missing = checkStatement(*connection, "DELETE FROM later", {}, 2);
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().message.find("no such table"), std::string::npos);
    // Checking the stored section with the option true runs the CREATE, which is why the SELECT on
    // the next line can be prepared.
    EXPECT_TRUE(checkSection(*connection, create, {true}).ok());
    EXPECT_TRUE(connection->prepare("SELECT a FROM later").ok());

    // The stored section no longer passes once its column is gone.
    ASSERT_TRUE(connection->execute("ALTER TABLE staff DROP COLUMN salary").ok());
    // The section still carries the text made while the column existed, so the refusal shows that
    // it is compared with the schema as it is now.
    Status broken = checkSection(*connection, section.value());
    ASSERT_FALSE(broken.ok());
    EXPECT_EQ(broken.error().sqlcode, -206);
    EXPECT_NE(broken.error().message.find("salary"), std::string::npos);
}

}  // namespace
}  // namespace vantor::services::testing
