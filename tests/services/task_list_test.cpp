// Task lists, sections, statement types and host-variable uses for every
// kind of statement the services know, and the WHENEVER state.
#include <gtest/gtest.h>

#include "db/package.h"
#include "services_harness.h"

namespace vantor::services::testing {
namespace {

using Tasks = std::vector<std::pair<uint32_t, uint32_t>>;

// Drops everything but code and value from the compiled entries and keeps their order, so a step's
// braces can be compared with ==. That comparison needs the same entries in the same order, with
// none extra.
Tasks tasksOf(const Compiled& compiled) {
    Tasks tasks;
    for (const TaskEntry& entry : compiled.tasks) tasks.emplace_back(entry.code, entry.value);
    return tasks;
}

// Packs a text position into one task value: start in the low 16 bits, length above them. For
// "CONNECT TO sample" the name starts 11 characters in and has 6, so place(11, 6) is 11 + 6 *
// 65536 = 393227. A start of 65536 or more would run into the length. CONNECT's starts count from
// 0, INCLUDE's from 1: in "INCLUDE 'inc.sqh'" the opening quote is at offset 8 but the step
// expects 9, and its length of 9 takes in both quotes.
uint32_t place(uint32_t start, uint32_t length) { return start | (length << 16); }

// What one accepted statement must compile to. The expectations hold only at the step's place in
// its list, because section numbers, cursors and prepared names carry over from the statements
// before it.
struct Step {
    const char* statement;
    // Pairs of task code and value. In the steps of these tests a run-time call opens with {0, 0}
    // and closes with {10, 0}; between them 3 gives the number of input variables, 4 the number of
    // outputs, 5 the ID of the variable holding statement text, and 8 the call type. Indicators
    // are not counted by 3 or 4.
    Tasks tasks;
    // One number per host variable, in the order they are handed back: 0 an input, 1 an input with
    // an indicator, 2 an output, 3 an output with an indicator, 9 the indicator itself, 5 the text
    // of a PREPARE or EXECUTE IMMEDIATE. So "INTO :x, :name :ni ... WHERE dept = :x" gives 2, 3,
    // 9, 0.
    std::vector<uint32_t> uses;
    // Counted from 1; 0 means the statement runs on no section.
    uint16_t section;
    uint16_t statementType;
};

// One statement that must fail. The words are a part of the message, so a case pins down which
// check refused the statement where several share an SQLCODE such as -104.
struct Refusal {
    const char* statement;
    int32_t sqlcode;
    const char* words;
};

// Fixture for the tests below. Its two helpers work on the same started program, so what run()
// declares is still there for the refuse() that follows it in the same test; several refusals
// depend on such cursors and statements.
class TaskListTest : public StartedServicesTest {
protected:
    void SetUp() override {
        // Has to come first: the base sets the services up, and its variables x, name and ni hold
        // IDs 1, 2 and 3. That leaves ID 4 for stmt, the value in the {5, 4} tasks, and 5 for the
        // first variable a test declares itself. Declaring another variable here would shift those
        // numbers.
        StartedServicesTest::SetUp();
        declare("stmt", 460, 200);
    }

    // Compiles the steps in order; `checkUses` is off where the uses are
    // not the point.
    template <std::size_t N>
    void run(const Step (&steps)[N], bool checkUses) {
        for (const Step& step : steps) {
            SCOPED_TRACE(step.statement);
            Compiled compiled = compile(step.statement);
            // Fatal, because the section numbers of later steps depend on this one having
            // compiled. It leaves run() only; the calling test goes on with its next line.
            ASSERT_EQ(compiled.sqlcode, 0) << compiled.message;
            EXPECT_EQ(tasksOf(compiled), step.tasks);
            if (checkUses) {
                EXPECT_EQ(compiled.uses, step.uses);
            }
            // Numbers are compared exactly, so inserting a step that makes a section moves the
            // expected number of the steps after it that make one.
            EXPECT_EQ(compiled.section, step.section);
            EXPECT_EQ(compiled.statementType, step.statementType);
        }
    }

    // Each statement is refused with its code, and its message holds the
    // words.
    template <std::size_t N>
    void refuse(const Refusal (&cases)[N]) {
        // Uses EXPECT throughout, so one wrong case does not hide the rest; a refused statement is
        // not meant to matter to the next.
        for (const Refusal& test : cases) {
            SCOPED_TRACE(test.statement);
            Compiled compiled = compile(test.statement);
            EXPECT_EQ(compiled.sqlcode, test.sqlcode) << compiled.message;
            // The message is searched as it comes, line breaks included, so the chosen words have
            // to stand on one line of it.
            EXPECT_NE(compiled.message.find(test.words), std::string::npos) << compiled.message;
        }
    }
};

// The sections run: SELECT 1, INSERT 2, UPDATE 3, CREATE INDEX 4, cursor c 5, statement s 6,
// EXECUTE IMMEDIATE 7, cursor h 8. OPEN, FETCH and CLOSE stay on 5, and the second PREPARE of s
// from :stmt stays on 6, while texts written in the statement take 9 to 11. The colon in 'a:b' is
// inside a string literal, so that UPDATE has no input task and no uses. DECLARE CURSOR makes no
// tasks but does report its variable, which OPEN reports again.
TEST_F(TaskListTest, EveryStatementKindInAProgram) {
    // In order: sections are numbered as statements make them, and the
    // cursor's and the prepared statement's are reused.
    const Step steps[] = {
        {"BEGIN DECLARE SECTION", {{1, 0}}, {}, 0, 10},
        {"END DECLARE SECTION", {{1, 1}}, {}, 0, 11},
        {"INCLUDE SQLCA", {{2, 10}}, {}, 0, 20},
        {"include sqlda", {{2, 0}}, {}, 0, 21},
        {"INCLUDE 'inc.sqh'", {{17, place(9, 9)}}, {}, 0, 22},
        {"  INCLUDE other.sqh", {{17, place(11, 9)}}, {}, 0, 22},
        {"CONNECT TO sample", {{16, place(11, 6)}}, {}, 0, 40},
        {"CONNECT TO sample IN SHARE MODE", {{16, place(11, 6)}}, {}, 0, 40},
        {"START USING DATABASE sample", {{16, place(21, 6)}}, {}, 0, 40},
        {"CONNECT TO sample IN EXCLUSIVE MODE", {{14, place(11, 6)}}, {}, 0, 41},
        {"CONNECT RESET", {{15, 0}}, {}, 0, 42},
        {"STOP USING DATABASE", {{15, 0}}, {}, 0, 42},
        {"SELECT id, name INTO :x, :name :ni FROM staff WHERE dept = :x",
         {{0, 0}, {3, 1}, {4, 2}, {8, 24}, {10, 0}}, {2, 3, 9, 0}, 1, 50},
        {"INSERT INTO staff(id, name) VALUES (:x, :name INDICATOR :ni)",
         {{0, 0}, {3, 2}, {8, 24}, {10, 0}}, {0, 1, 9}, 2, 51},
        {"UPDATE staff SET salary = salary * 2 WHERE name = 'a:b'", {{0, 0}, {8, 24}, {10, 0}}, {}, 3, 51},
        {"CREATE INDEX staff_name ON staff(name)", {{0, 0}, {8, 24}, {10, 0}}, {}, 4, 52},
        {"DECLARE c CURSOR FOR SELECT name FROM staff WHERE dept = :x", {}, {0}, 5, 30},
        {"OPEN c", {{0, 0}, {3, 1}, {8, 26}, {10, 0}}, {0}, 5, 60},
        {"FETCH c INTO :name :ni", {{0, 0}, {4, 1}, {8, 25}, {10, 0}}, {3, 9}, 5, 61},
        {"CLOSE c", {{0, 0}, {8, 20}, {10, 0}}, {}, 5, 62},
        {"COMMIT WORK", {{0, 0}, {8, 21}, {10, 0}}, {}, 0, 70},
        {"ROLLBACK", {{0, 0}, {8, 22}, {10, 0}}, {}, 0, 71},
        {"PREPARE s FROM :stmt", {{0, 0}, {5, 4}, {8, 27}, {10, 0}}, {5}, 6, 80},
        {"EXECUTE s USING :x, :name :ni", {{0, 0}, {3, 2}, {8, 28}, {10, 0}}, {0, 1, 9}, 6, 81},
        {"PREPARE s FROM :stmt", {{0, 0}, {5, 4}, {8, 27}, {10, 0}}, {5}, 6, 80},
        {"EXECUTE IMMEDIATE :stmt", {{0, 0}, {5, 4}, {8, 23}, {10, 0}}, {5}, 7, 82},
        {"DECLARE h CURSOR WITH HOLD FOR SELECT id FROM staff", {}, {}, 8, 30},
        {"OPEN h", {{0, 0}, {8, 26}, {10, 0}}, {}, 8, 60},
        // A text written in the statement: no sqlasets; PREPARE's text in a
        // section of its own, EXECUTE IMMEDIATE's in its section.
        {"PREPARE s FROM 'SELECT id FROM staff WHERE id = ?'", {{0, 0}, {8, 27}, {10, 0}}, {}, 9, 80},
        {"PREPARE S FROM \"DELETE FROM staff\"", {{0, 0}, {8, 27}, {10, 0}}, {}, 10, 80},
        {"EXECUTE IMMEDIATE 'DELETE FROM staff WHERE name = ''a'''", {{0, 0}, {8, 23}, {10, 0}}, {}, 11, 82},
        // A name declared ahead: no task; its section is made there, and
        // names differing only in case are one statement.
        {"DECLARE t STATEMENT", {}, {}, 0, 30},
        {"AT other DECLARE u STATEMENT", {}, {}, 0, 30},
        {"PREPARE \"t\" FROM :stmt", {{0, 0}, {5, 4}, {8, 27}, {10, 0}}, {5}, 12, 80},
        {"DEALLOCATE \"T\"", {{0, 0}, {8, 36}, {10, 0}}, {}, 12, 84},
    };
    run(steps, true);
}

// Section numbers jump where AT wraps a statement that has a section of its own: the INSERT takes
// 2 and its at-section 3, which is the one reported. OPEN and FETCH get at-sections 5 and 6 over
// the cursor's 4. The CONNECT lengths take in the alias: "sample AS first" is 6 + 4 + 5 = 15
// characters.
TEST_F(TaskListTest, ConnectionsByNameAndStatementsAtThem) {
    // AS rides in the database name's place; SET CONNECTION, DISCONNECT
    // name and every AT statement run through an at-section that names
    // the connection and the section it stands for.
    const Step steps[] = {
        {"CONNECT TO sample AS first", {{16, place(11, 15)}}, {}, 0, 40},
        {"CONNECT TO sample AS second IN EXCLUSIVE MODE", {{14, place(11, 16)}}, {}, 0, 41},
        {"SET CONNECTION first", {{0, 0}, {8, 50}, {10, 0}}, {}, 1, 43},
        {"AT second INSERT INTO staff(id, name) VALUES (:x, 'b')", {{0, 0}, {3, 1}, {8, 24}, {10, 0}}, {0}, 3, 51},
        {"DECLARE c CURSOR FOR SELECT name FROM staff", {}, {}, 4, 30},
        {"AT second OPEN c", {{0, 0}, {8, 26}, {10, 0}}, {}, 5, 60},
        {"AT \"second\" FETCH c INTO :name", {{0, 0}, {4, 1}, {8, 25}, {10, 0}}, {2}, 6, 61},
        {"AT second COMMIT", {{0, 0}, {8, 21}, {10, 0}}, {}, 7, 70},
        {"DISCONNECT second", {{0, 0}, {8, 51}, {10, 0}}, {}, 8, 42},
        {"DISCONNECT ALL", {{0, 0}, {8, 52}, {10, 0}}, {}, 0, 42},
        {"DISCONNECT CURRENT", {{15, 0}}, {}, 0, 42},
        {"DISCONNECT", {{15, 0}}, {}, 0, 42},
    };
    run(steps, true);
    // The package is loaded after finish(), through a separate connection, so the checks below see
    // the sections as stored and not as compile() reported them.
    ASSERT_EQ(finish(), 0);
    auto connection = connect();
    auto loaded = db::loadPackage(*connection, "PROG");
    // Both halves are needed before the double dereference below: the load can fail, or succeed
    // and find no package.
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    // An at-section expected in the package: its number, the connection it names, and the number
    // of the section it stands for, as text. A target of "0" means there is none, as for COMMIT,
    // SET CONNECTION and DISCONNECT.
    struct At {
        uint16_t section;
        const char* connection;
        const char* target;
    };
    // Unquoted names are stored in upper case and quoted ones as written, so section 6, from AT
    // "second", holds "second" where the others hold "SECOND".
    for (const At& at : {At{1, "FIRST", "0"}, At{3, "SECOND", "2"}, At{5, "SECOND", "4"}, At{6, "second", "4"},
                         At{7, "SECOND", "0"}, At{8, "SECOND", "0"}}) {
        SCOPED_TRACE(at.section);
        // Sections count from 1 and the vector from 0, so section 3 is element 2. With at(), a
        // package with too few sections throws instead of being read past its end.
        const db::Section& section = (**loaded).sections.at(at.section - 1);
        EXPECT_EQ(section.kind, db::SectionKind::At);
        // At-sections have no fields of their own for this: the connection's name sits in
        // cursorName, and the target section's number is the sql text.
        EXPECT_EQ(section.cursorName, at.connection);
        EXPECT_EQ(section.sql, at.target);
    }
}

// Names and aliases held in host variables: the value goes in the input
// SQLDA, first, before the statement's own variables.  CONNECT hands its
// values over in a call of their own, on section 0, before sqlestrd, whose
// database-name text keeps the ':' of each; the others run through an
// at-section whose one input is the name's variable.
TEST_F(TaskListTest, ConnectionNamesAndAliasesHeldInHostVariables) {
    declare("conn", 460, 21);   // ID 5
    declare("target", 460, 9);  // ID 6
    // The CONNECT lengths stop after the ':' when a host variable ends the text: ":target" alone
    // gives 1, and ":target AS :conn" gives 7 + 4 + 1 = 12 for ":target AS :". A literal alias is
    // covered whole, so ":target AS second" gives 17. For AT statements the first use is :conn:
    // the INSERT reports {0, 0} for :conn and :x, and the FETCH counts :conn as an input beside
    // its output. Reported sections skip 2 and 7, the own sections of the INSERT and of EXECUTE
    // IMMEDIATE.
    const Step steps[] = {
        {"CONNECT TO :target", {{0, 0}, {3, 1}, {8, 54}, {10, 0}, {16, place(11, 1)}}, {0}, 0, 40},
        {"CONNECT TO :target AS :conn IN EXCLUSIVE MODE",
         {{0, 0}, {3, 2}, {8, 54}, {10, 0}, {14, place(11, 12)}},
         {0, 0},
         0,
         41},
        {"CONNECT TO sample AS :conn", {{0, 0}, {3, 1}, {8, 54}, {10, 0}, {16, place(11, 11)}}, {0}, 0, 40},
        {"CONNECT TO :target AS second", {{0, 0}, {3, 1}, {8, 54}, {10, 0}, {16, place(11, 17)}}, {0}, 0, 40},
        {"START USING DATABASE :target", {{0, 0}, {3, 1}, {8, 54}, {10, 0}, {16, place(21, 1)}}, {0}, 0, 40},
        {"SET CONNECTION :conn", {{0, 0}, {3, 1}, {8, 50}, {10, 0}}, {0}, 1, 43},
        {"AT :conn INSERT INTO staff(id, name) VALUES (:x, 'b')", {{0, 0}, {3, 2}, {8, 24}, {10, 0}}, {0, 0}, 3, 51},
        {"DECLARE c CURSOR FOR SELECT name FROM staff WHERE id = :x", {}, {0}, 4, 30},
        {"AT :conn OPEN c", {{0, 0}, {3, 2}, {8, 26}, {10, 0}}, {0, 0}, 5, 60},
        {"AT :conn FETCH c INTO :name", {{0, 0}, {3, 1}, {4, 1}, {8, 25}, {10, 0}}, {0, 2}, 6, 61},
        {"AT :conn EXECUTE IMMEDIATE :stmt", {{0, 0}, {3, 1}, {5, 4}, {8, 23}, {10, 0}}, {0, 5}, 8, 82},
        {"AT :conn COMMIT", {{0, 0}, {3, 1}, {8, 21}, {10, 0}}, {0}, 9, 70},
        {"AT :conn DEALLOCATE ALL", {{0, 0}, {3, 1}, {8, 37}, {10, 0}}, {0}, 10, 84},
        {"DISCONNECT :conn", {{0, 0}, {3, 1}, {8, 51}, {10, 0}}, {0}, 11, 42},
        {"DISCONNECT DEFAULT", {{0, 0}, {8, 53}, {10, 0}}, {}, 0, 42},
    };
    run(steps, true);
    // As in the test above, the sections are read back from the stored package.
    ASSERT_EQ(finish(), 0);
    auto connection = connect();
    auto loaded = db::loadPackage(*connection, "PROG");
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    // The at-sections name no connection; their one input is the name's
    // variable.  The statements' own sections do not have it.
    for (uint16_t number : {1, 3, 5, 6, 8, 9, 10, 11}) {
        SCOPED_TRACE(number);
        const db::Section& section = (**loaded).sections.at(number - 1u);
        EXPECT_EQ(section.kind, db::SectionKind::At);
        EXPECT_EQ(section.cursorName, "");
        // Fatal, since the next line reads inputs[0].
        ASSERT_EQ(section.inputs.size(), 1u);
        EXPECT_EQ(section.inputs[0].name, "conn");
    }
    EXPECT_EQ((**loaded).sections.at(1).inputs.size(), 1u);  // the INSERT's :x
    // The connection's variable takes no part in the statement's parameter numbers: :x is the
    // second value handed over in the call, yet it is $1 in the INSERT's own section 2.
    EXPECT_EQ((**loaded).sections.at(1).sql, "INSERT INTO staff(id, name) VALUES ($1 , 'b')");
}

TEST_F(TaskListTest, ConnectionNamesThatCannotBeUsedAreRefused) {
    declare("flag", 452, 1);  // a Boolean: an int
    // Length 1 leaves room for the empty string and nothing more, so it is refused although its
    // type is the same as conn's.
    declare("letter", 460, 1);
    // The variable that is fit to hold a name. The cases using it must fail for some other reason,
    // such as an extra indicator or a statement that AT does not take.
    declare("conn", 460, 21);
    // Not a character variable, so it is refused by its type and not by its length.
    declare("when", 384, 10);
    // The codes sort the reasons: -84 for a statement AT does not take or know, -104 for wrong
    // wording, -303 for a declared variable that cannot hold a name, -312 for a variable that is
    // not declared.
    const Refusal cases[] = {
        {"AT :conn DECLARE c CURSOR FOR SELECT name FROM staff", -104, "DECLARE runs nothing"},
        {"AT second WHENEVER SQLERROR CONTINUE", -84, "not one"},
        {"AT second CONNECT TO sample", -84, "not one"},
        {"AT second SET CONNECTION first", -84, "not one"},
        {"AT :conn SET CONNECTION first", -84, "not one"},
        {"AT second", -104, "names no statement"},
        {"AT :conn", -104, "names no statement"},
        {"AT second SELEKT 1", -84, "is not a statement"},
        {"CONNECT TO sample AS \"first\"", -104, "connection name (letters, digits, _)"},
        {"CONNECT TO sample AS", -104, "connection name"},
        {"CONNECT TO 'sample'", -104, "database name or a host variable"},
        {"SET CONNECTION", -104, "must be followed by a name"},
        {"DISCONNECT a b", -104, "Unexpected"},
        // A host variable that holds a name: declared, a character
        // variable with room for more than the empty string, alone.
        {"AT :x COMMIT", -303, "cannot hold a connection name"},
        {"SET CONNECTION :flag", -303, "cannot hold a connection name"},
        {"DISCONNECT :letter", -303, "cannot hold a connection name"},
        {"CONNECT TO sample AS :when", -303, "cannot hold a connection name"},
        {"CONNECT TO :nowhere", -312, "nowhere is not declared"},
        {"SET CONNECTION :conn :ni", -104, "Host variables are not allowed"},
        {"DISCONNECT :conn, :conn", -104, "Host variables are not allowed"},
        {"CONNECT TO :conn AS :conn :ni", -104, "Host variables are not allowed"},
        {"DISCONNECT DEFAULT :conn", -104, "Host variables are not allowed"},
    };
    refuse(cases);
}

// SQL descriptors: the descriptor statements a section each (call type
// 70), the statements that use one a section each naming the statement's
// (71 to 74); a name held in a host variable is an input.  And the SQLDA
// as other systems spell it, EXECUTE's clauses in either order.
TEST_F(TaskListTest, SqlDescriptorsAndTheSqldaAsOthersSpellIt) {
    // Section 1 belongs to s and 2 to c. The descriptor statements and those naming an SQL
    // descriptor take 3 to 14, one each, while the SQLDA forms at the end go back to section 1. In
    // GET DESCRIPTOR the variable left of '=' is an output and the one after VALUE an input, so
    // "VALUE :x :name = DATA, :x = TYPE" gives 0, 2, 2. For "USING ... INTO ..." the uses follow
    // the written order; task 3 still comes before task 4.
    const Step steps[] = {
        {"PREPARE s FROM :stmt", {{0, 0}, {5, 4}, {8, 27}, {10, 0}}, {5}, 1, 80},
        {"DECLARE c CURSOR FOR s", {}, {}, 2, 30},
        {"ALLOCATE DESCRIPTOR d WITH MAX 10", {{0, 0}, {8, 70}, {10, 0}}, {}, 3, 85},
        {"ALLOCATE DESCRIPTOR :name WITH MAX :x", {{0, 0}, {3, 2}, {8, 70}, {10, 0}}, {0, 0}, 4, 85},
        {"SET DESCRIPTOR 'd' VALUE 1 DATA = 2, TYPE = 4", {{0, 0}, {8, 70}, {10, 0}}, {}, 5, 85},
        {"SET DESCRIPTOR d VALUE :x DATA = :name, INDICATOR = :x", {{0, 0}, {3, 3}, {8, 70}, {10, 0}}, {0, 0, 0}, 6,
         85},
        {"GET DESCRIPTOR d :x = COUNT", {{0, 0}, {4, 1}, {8, 70}, {10, 0}}, {2}, 7, 85},
        {"GET DESCRIPTOR d VALUE :x :name = DATA, :x = TYPE", {{0, 0}, {3, 1}, {4, 2}, {8, 70}, {10, 0}}, {0, 2, 2}, 8,
         85},
        {"DESCRIBE s INTO SQL DESCRIPTOR d", {{0, 0}, {8, 71}, {10, 0}}, {}, 9, 83},
        {"DESCRIBE INPUT s USING SQL DESCRIPTOR :name", {{0, 0}, {3, 1}, {8, 71}, {10, 0}}, {0}, 10, 83},
        {"EXECUTE s INTO SQL DESCRIPTOR :name USING SQL DESCRIPTOR d", {{0, 0}, {3, 1}, {8, 72}, {10, 0}}, {0}, 11,
         81},
        {"OPEN c USING SQL DESCRIPTOR d", {{0, 0}, {8, 73}, {10, 0}}, {}, 12, 60},
        {"FETCH c INTO SQL DESCRIPTOR d", {{0, 0}, {8, 74}, {10, 0}}, {}, 13, 61},
        {"DEALLOCATE DESCRIPTOR d", {{0, 0}, {8, 70}, {10, 0}}, {}, 14, 85},
        {"DESCRIBE s INTO DESCRIPTOR :da", {{0, 0}, {4, 1}, {8, 29}, {10, 0}}, {2}, 1, 83},
        {"DESCRIBE OUTPUT s USING DESCRIPTOR :da", {{0, 0}, {4, 1}, {8, 29}, {10, 0}}, {2}, 1, 83},
        {"EXECUTE s USING DESCRIPTOR :da INTO DESCRIPTOR :da", {{0, 0}, {3, 1}, {4, 1}, {8, 28}, {10, 0}}, {0, 2}, 1,
         81},
        {"EXECUTE s USING :x INTO :name :ni", {{0, 0}, {3, 1}, {4, 1}, {8, 28}, {10, 0}}, {0, 3, 9}, 1, 81},
    };
    run(steps, true);

    // Relies on s from the steps above, so that its cases fail on their descriptor clauses and not
    // because the statement is unknown.
    const Refusal refused[] = {
        {"ALLOCATE DESCRIPTOR", -104, "descriptor name is missing"},
        {"ALLOCATE DESCRIPTOR ''", -2022, "empty"},
        {"ALLOCATE DESCRIPTOR :x", -303, "cannot hold a descriptor name"},
        {"GET DESCRIPTOR d VALUE 1 :name = COLOUR", -104, "unknown"},
        {"GET DESCRIPTOR d VALUE 1 :name :ni = DATA", -104, "one host variable per item"},
        {"SET DESCRIPTOR d VALUE 1 DATA", -104, "SET DESCRIPTOR name"},
        {"EXECUTE s USING SQL DESCRIPTOR d INTO :x", -104, "through descriptors only"},
        {"DESCRIBE INPUT s INTO :da", -84, "SQL DESCRIPTOR"},
        {"EXECUTE s USING :x USING :x", -104, "either order"},
    };
    refuse(refused);
    // A name of 129 characters gets the same code as an empty one. It is built at run time, so it
    // stands outside the table, whose entries point at literals; the string has to live until
    // compile() has returned.
    const std::string tooLong = "ALLOCATE DESCRIPTOR " + std::string(129, 'd');
    Compiled compiled = compile(tooLong.c_str());
    EXPECT_EQ(compiled.sqlcode, -2022) << compiled.message;
}

// Section 1 is s, 2 is c, 3 is t and 4 is d. An EXECUTE with plain variables stays on section 1,
// but one with literals takes a new section: "USING 2, 'it''s', NULL, -1.5, :x" runs on 5 and
// counts one input, since the four literals are not host variables.
TEST_F(TaskListTest, DynamicCursorsDescriptorsAndExecuteInto) {
    // The cursor may be declared before its statement is prepared: the
    // DECLARE makes the statement's section (1) and its own (2), which its
    // OPEN, FETCH and CLOSE run on.  `da` is declared nowhere (a struct
    // sqlda pointer outside the declare section): it reaches the services
    // without a type and stands alone in its SQLDA.
    const Step steps[] = {
        {"DECLARE c CURSOR WITH HOLD FOR s", {}, {}, 2, 30},
        {"PREPARE s FROM :stmt", {{0, 0}, {5, 4}, {8, 27}, {10, 0}}, {5}, 1, 80},
        {"DESCRIBE s INTO :da", {{0, 0}, {4, 1}, {8, 29}, {10, 0}}, {2}, 1, 83},
        {"OPEN c USING :x, :name :ni", {{0, 0}, {3, 2}, {8, 26}, {10, 0}}, {0, 1, 9}, 2, 60},
        {"FETCH c INTO :x, :name :ni", {{0, 0}, {4, 2}, {8, 25}, {10, 0}}, {2, 3, 9}, 2, 61},
        {"FETCH c USING DESCRIPTOR :da", {{0, 0}, {4, 1}, {8, 25}, {10, 0}}, {2}, 2, 61},
        {"CLOSE c", {{0, 0}, {8, 20}, {10, 0}}, {}, 2, 62},
        {"OPEN c USING DESCRIPTOR :da", {{0, 0}, {3, 1}, {8, 26}, {10, 0}}, {0}, 2, 60},
        {"OPEN c", {{0, 0}, {8, 26}, {10, 0}}, {}, 2, 60},
        {"EXECUTE s INTO :x, :name :ni USING :x", {{0, 0}, {3, 1}, {4, 2}, {8, 28}, {10, 0}}, {2, 3, 9, 0}, 1, 81},
        {"EXECUTE s USING DESCRIPTOR :da", {{0, 0}, {3, 1}, {8, 28}, {10, 0}}, {0}, 1, 81},
        {"DECLARE t CURSOR FOR SELECT id, name FROM staff", {}, {}, 3, 30},
        {"FETCH t USING DESCRIPTOR :da", {{0, 0}, {4, 1}, {8, 25}, {10, 0}}, {2}, 3, 61},
        // A second cursor over s has a section of its own too.
        {"DECLARE d CURSOR FOR s", {}, {}, 4, 30},
        {"OPEN d USING :x, :name", {{0, 0}, {3, 2}, {8, 26}, {10, 0}}, {0, 0}, 4, 60},
        // Literals among EXECUTE's values travel in a section of their own.
        {"EXECUTE s USING 2, 'it''s', NULL, -1.5, :x INTO :name", {{0, 0}, {3, 1}, {4, 1}, {8, 28}, {10, 0}}, {0, 2},
         5, 81},
        {"EXECUTE s USING :x :ni, 7", {{0, 0}, {3, 1}, {8, 28}, {10, 0}}, {1, 9}, 6, 81},
    };
    run(steps, true);

    // Needs the cursors and the statement from the steps. t is declared over a SELECT, so it takes
    // no USING; c exists, so declaring it again gives -501. :x is refused as an SQLDA because it
    // is declared with another type, whereas the undeclared :da was accepted.
    const Refusal refused[] = {
        {"DESCRIBE never INTO :da", -514, "not prepared"},
        {"DESCRIBE s INTO :x", -303, "struct sqlda *x"},
        {"EXECUTE s USING DESCRIPTOR :name", -303, "not an SQLDA"},
        {"FETCH c USING DESCRIPTOR", -104, "SQLDA is missing"},
        {"OPEN t USING :x", -104, "without USING"},
        {"DECLARE c CURSOR FOR s", -501, "already declared"},
        {"DECLARE e CURSOR FOR s extra", -104, "FOR statement"},
        {"EXECUTE s USING 'a' || 'b'", -104, "Unexpected \"|| 'b'\""},
        {"EXECUTE s USING 1, never", -104, "a number, a string literal or NULL"},
        {"EXECUTE :name USING 1, :x", -84, "values as host variables"},
    };
    refuse(refused);
}

// Sections run on even when the same variable names the statement again: the two PREPAREs take 1
// and 2. The AT PREPARE takes 7 for itself and reports its at-section, 8. Counting inputs in
// "EXECUTE :sname (:x, :name :ni) INTO :x" gives 3: the name's variable, :x and :name, without the
// indicator. The text variable of a PREPARE is not counted either, so "AT :conn PREPARE :sname
// FROM :stmt" has two inputs.
TEST_F(TaskListTest, StatementNamesHeldInHostVariables) {
    // The name's variable is the first of the input SQLDA, after a
    // connection's; each statement has a held-statement section of its own,
    // and a cursor FOR :name hands the name over at its OPEN.
    declare("sname", 460, 31);
    declare("conn", 460, 21);
    // Of a type that cannot hold a name; used by the first refusal.
    declare("flag", 452, 1);
    const Step steps[] = {
        {"PREPARE :sname FROM :stmt", {{0, 0}, {3, 1}, {5, 4}, {8, 27}, {10, 0}}, {0, 5}, 1, 80},
        {"PREPARE :sname FROM 'SELECT 1'", {{0, 0}, {3, 1}, {8, 27}, {10, 0}}, {0}, 2, 80},
        {"EXECUTE :sname INTO :x USING :name", {{0, 0}, {3, 2}, {4, 1}, {8, 28}, {10, 0}}, {0, 2, 0}, 3, 81},
        {"DESCRIBE :sname INTO :da", {{0, 0}, {3, 1}, {4, 1}, {8, 29}, {10, 0}}, {0, 2}, 4, 83},
        {"DEALLOCATE PREPARE :sname", {{0, 0}, {3, 1}, {8, 36}, {10, 0}}, {0}, 5, 84},
        {"DECLARE h CURSOR FOR :sname", {}, {0}, 6, 30},
        {"OPEN h USING :x", {{0, 0}, {3, 2}, {8, 26}, {10, 0}}, {0, 0}, 6, 60},
        {"FETCH h INTO :x", {{0, 0}, {4, 1}, {8, 25}, {10, 0}}, {2}, 6, 61},
        {"AT :conn PREPARE :sname FROM :stmt", {{0, 0}, {3, 2}, {5, 4}, {8, 27}, {10, 0}}, {0, 0, 5}, 8, 80},
        {"AT :conn OPEN h", {{0, 0}, {3, 2}, {8, 26}, {10, 0}}, {0, 0}, 9, 60},
        // AT conn DECLARE: the cursor's statements run through an
        // at-section that names the connection.
        {"AT second DECLARE k CURSOR FOR SELECT id FROM staff", {}, {}, 10, 30},
        {"OPEN k", {{0, 0}, {8, 26}, {10, 0}}, {}, 11, 60},
        {"CLOSE k", {{0, 0}, {8, 20}, {10, 0}}, {}, 12, 62},
        // With SQL descriptors the name's variable comes first too, on the
        // use section; EXECUTE's values in parentheses are its USING list.
        {"DESCRIBE INPUT :sname USING SQL DESCRIPTOR d", {{0, 0}, {3, 1}, {8, 71}, {10, 0}}, {0}, 13, 83},
        {"EXECUTE :sname USING SQL DESCRIPTOR :name", {{0, 0}, {3, 2}, {8, 72}, {10, 0}}, {0, 0}, 14, 81},
        {"OPEN h USING SQL DESCRIPTOR d", {{0, 0}, {3, 1}, {8, 73}, {10, 0}}, {0}, 15, 60},
        {"EXECUTE :sname (:x, :name :ni) INTO :x", {{0, 0}, {3, 3}, {4, 1}, {8, 28}, {10, 0}}, {0, 0, 1, 9, 2}, 16,
         81},
    };
    run(steps, true);
    // :nowhere must stay undeclared for its -312. The last two cases concern the list in
    // parentheses: it has to be closed, and it may not be joined by a USING list, since it is one
    // already.
    const Refusal refused[] = {
        {"EXECUTE :flag", -303, "cannot hold a statement name"},
        {"PREPARE :nowhere FROM :stmt", -312, "nowhere is not declared"},
        {"DEALLOCATE :sname :sname", -104, "DEALLOCATE"},
        {"AT :conn DECLARE j CURSOR FOR :sname", -104, "DECLARE runs nothing"},
        {"PREPARE p (int) AS SELECT id FROM staff WHERE id = $1", -84, "this database is SQLite"},
        {"EXECUTE :sname (:x", -104, "EXECUTE statement (:host-variable, ...)"},
        {"EXECUTE :sname (:x) USING :x", -104, "either order"},
    };
    refuse(refused);
}

// Each positioned change gets a section of its own, 3 to 5, apart from the cursors' 1 and 2, and
// shares call type 30 and statement type 53. The input of u's query, :x, is not part of the
// UPDATE, which counts :name alone. Cursor a lists no columns after FOR UPDATE, so dept may be
// changed through it; through u, only name and salary.
TEST_F(TaskListTest, PositionedUpdateAndDeleteThroughACursorForUpdate) {
    const Step steps[] = {
        {"DECLARE u CURSOR FOR SELECT id, name FROM staff s WHERE dept = :x ORDER BY id FOR UPDATE OF name, salary",
         {}, {0}, 1, 30},
        {"DECLARE a CURSOR FOR SELECT id FROM staff FOR UPDATE", {}, {}, 2, 30},
        {"UPDATE staff SET name = :name :ni, salary = salary * 2 WHERE CURRENT OF u",
         {{0, 0}, {3, 1}, {8, 30}, {10, 0}}, {1, 9}, 3, 53},
        {"DELETE FROM staff WHERE CURRENT OF u", {{0, 0}, {8, 30}, {10, 0}}, {}, 4, 53},
        {"UPDATE staff SET dept = dept + 1 WHERE CURRENT OF a", {{0, 0}, {8, 30}, {10, 0}}, {}, 5, 53},
    };
    run(steps, true);
    // A cursor without FOR UPDATE, needed by the -510 refusal below. It is compiled apart from the
    // steps because just its existence matters.
    ASSERT_EQ(compile("DECLARE r CURSOR FOR SELECT id FROM staff").sqlcode, 0);

    // The cases with u fail on what u allows: its table is STAFF, and its OF list leaves out DEPT.
    // The refused DECLAREs all use the name j, and none is expected to give the -501 of a cursor
    // already declared, so a refused DECLARE must not take the name.
    const Refusal refused[] = {
        {"UPDATE staff SET dept = 1 WHERE CURRENT OF nobody", -501, "not declared"},
        {"UPDATE staff SET dept = 1 WHERE CURRENT OF r", -510, "not declared FOR UPDATE"},
        {"DELETE FROM dept WHERE CURRENT OF u", -510, "reads table STAFF, not DEPT"},
        {"UPDATE staff SET dept = 1 WHERE CURRENT OF u", -510, "DEPT is not in the FOR UPDATE OF list"},
        {"UPDATE staff SET nosuch = 1 WHERE CURRENT OF a", -206, "nosuch"},
        {"UPDATE staff SET dept = 1 WHERE CURRENT OF u AND id = 2", -104, "stands alone"},
        {"DECLARE j CURSOR FOR SELECT s.id FROM staff s JOIN dept d ON d.id = s.dept FOR UPDATE", -510, "JOIN"},
        {"DECLARE j CURSOR FOR SELECT s.id FROM staff s, dept d FOR UPDATE", -510, "more than one table"},
        {"DECLARE j CURSOR FOR SELECT count(*) FROM staff FOR UPDATE", -510, "COUNT"},
        {"DECLARE j CURSOR FOR SELECT DISTINCT dept FROM staff FOR UPDATE", -510, "DISTINCT"},
        {"DECLARE j CURSOR FOR SELECT dept FROM staff GROUP BY dept FOR UPDATE", -510, "GROUP"},
        {"DECLARE j CURSOR WITH HOLD FOR SELECT id FROM staff FOR UPDATE", -84, "WITH HOLD"},
        {"DECLARE j CURSOR FOR SELECT id FROM staff FOR UPDATE OF", -104, "column names"},
    };
    refuse(refused);
}

// A plain FETCH and FETCH NEXT share call type 25, also on a cursor without SCROLL; PRIOR, FIRST,
// LAST, ABSOLUTE and RELATIVE have 31 to 35. With :x as both row number and target, "FETCH
// ABSOLUTE :x ... INTO :x, :name" reports it twice, as input 0 and then output 2. A literal row
// number adds no input but a section: -3 makes 3, and 2 makes 4.
TEST_F(TaskListTest, ScrollFetchesHaveCallTypesOfTheirOwn) {
    declare("back", 500, 2);
    const Step steps[] = {
        {"DECLARE s INSENSITIVE SCROLL CURSOR FOR SELECT id, name FROM staff ORDER BY id", {}, {}, 1, 30},
        {"DECLARE f CURSOR FOR SELECT id FROM staff", {}, {}, 2, 30},
        {"FETCH s INTO :x, :name", {{0, 0}, {4, 2}, {8, 25}, {10, 0}}, {2, 2}, 1, 61},
        {"FETCH NEXT FROM s INTO :x, :name", {{0, 0}, {4, 2}, {8, 25}, {10, 0}}, {2, 2}, 1, 61},
        {"FETCH PRIOR FROM s INTO :x, :name :ni", {{0, 0}, {4, 2}, {8, 31}, {10, 0}}, {2, 3, 9}, 1, 61},
        {"FETCH FIRST s INTO :x, :name", {{0, 0}, {4, 2}, {8, 32}, {10, 0}}, {2, 2}, 1, 61},
        {"FETCH LAST IN s INTO :x, :name", {{0, 0}, {4, 2}, {8, 33}, {10, 0}}, {2, 2}, 1, 61},
        {"FETCH ABSOLUTE :x FROM s INTO :x, :name", {{0, 0}, {3, 1}, {4, 2}, {8, 34}, {10, 0}}, {0, 2, 2}, 1, 61},
        {"FETCH RELATIVE :back FROM s USING DESCRIPTOR :da", {{0, 0}, {3, 1}, {4, 1}, {8, 35}, {10, 0}}, {0, 2}, 1,
         61},
        // A literal n is kept in a section of the FETCH's own.
        {"FETCH ABSOLUTE -3 FROM s INTO :x, :name", {{0, 0}, {4, 2}, {8, 34}, {10, 0}}, {2, 2}, 3, 61},
        {"FETCH RELATIVE 2 FROM s INTO :x, :name", {{0, 0}, {4, 2}, {8, 35}, {10, 0}}, {2, 2}, 4, 61},
        {"FETCH NEXT FROM f INTO :x", {{0, 0}, {4, 1}, {8, 25}, {10, 0}}, {2}, 2, 61},
    };
    run(steps, true);

    // s has two columns and can scroll, f cannot. So PRIOR on f gives -225, although NEXT on f
    // compiled above, and one INTO variable for s gives -326.
    const Refusal refused[] = {
        {"FETCH PRIOR FROM f INTO :x", -225, "not declared SCROLL"},
        {"FETCH ABSOLUTE 0 FROM s INTO :x, :name", -2000, "ABSOLUTE 0"},
        {"FETCH ABSOLUTE :name FROM s INTO :x, :name", -303, "int, long int or short"},
        {"FETCH ABSOLUTE FROM s INTO :x, :name", -104, "whole number or a host variable"},
        {"FETCH LAST FROM s INTO :x", -326, "INTO list"},
        {"DECLARE u SCROLL CURSOR FOR SELECT id FROM staff FOR UPDATE", -84, "SCROLL"},
        {"DECLARE d SCROLL CURSOR FOR prepared", -84, "prepared statements"},
    };
    refuse(refused);
}

// The uses put the statement's inputs before the RETURNING targets, as they are written: VALUES
// (:x, ...) and then INTO :x, :name :ni gives 0, 2, 3, 9. A WITH clause in front leaves the INSERT
// its statement type, 51.
TEST_F(TaskListTest, ChangesReturningIntoHostVariables) {
    // The INTO list after RETURNING is the output SQLDA; the section keeps
    // the RETURNING list, so the database checks its columns against it.
    const Step steps[] = {
        {"INSERT INTO staff(id, name) VALUES (:x, 'a') RETURNING id, name INTO :x, :name :ni",
         {{0, 0}, {3, 1}, {4, 2}, {8, 24}, {10, 0}}, {0, 2, 3, 9}, 1, 51},
        {"UPDATE staff SET salary = 1 WHERE id = :x RETURNING salary * 2 INTO :x INDICATOR :ni",
         {{0, 0}, {3, 1}, {4, 1}, {8, 24}, {10, 0}}, {0, 3, 9}, 2, 51},
        {"DELETE FROM staff RETURNING id INTO :x", {{0, 0}, {4, 1}, {8, 24}, {10, 0}}, {2}, 3, 51},
        {"WITH d AS (SELECT 5 AS id) INSERT INTO staff(id, name) SELECT id, 'w' FROM d RETURNING id INTO :x",
         {{0, 0}, {4, 1}, {8, 24}, {10, 0}}, {2}, 4, 51},
    };
    run(steps, true);
    ASSERT_EQ(finish(), 0);
    auto connection = connect();
    auto loaded = db::loadPackage(*connection, "PROG");
    ASSERT_TRUE(loaded.ok() && loaded->has_value());
    // Section 1 is the INSERT. Its stored text ends at the RETURNING list without INTO, with :x as
    // $1, and its two outputs are :x and :name; the indicator is no output of its own.
    const db::Section& first = (**loaded).sections.at(0);
    EXPECT_EQ(first.kind, db::SectionKind::Modify);
    EXPECT_EQ(first.sql, "INSERT INTO staff(id, name) VALUES ($1 , 'a') RETURNING id, name");
    EXPECT_EQ(first.outputs.size(), 2u);
}

// The RETURNING list is checked against the database while compiling: the number of columns
// against the INTO list (-326), their names (-206) and whether a variable can hold the column
// (-303). The -104 cases are about where INTO may stand and what it may name.
TEST_F(TaskListTest, ReturningIntoThatCannotBeCarriedOut) {
    const Refusal refused[] = {
        {"DELETE FROM staff RETURNING id, name INTO :x", -326, "names 1 host variable(s) but the result has 2"},
        {"DELETE FROM staff RETURNING id INTO :x, :name", -326, "names 2 host variable(s) but the result has 1"},
        {"DELETE FROM staff RETURNING id", -84, "has no INTO list"},
        {"DELETE FROM staff RETURNING INTO :x", -104, "names no expression"},
        {"DELETE FROM staff RETURNING id INTO :x WHERE id = 1", -104, "ends the statement"},
        {"DELETE FROM staff RETURNING id INTO x", -104, "host variable is missing"},
        {"UPDATE staff SET id = 1 INTO :x RETURNING id", -104, "follows its RETURNING list"},
        {"DELETE FROM staff RETURNING nowhere INTO :x", -206, "nowhere"},
        {"DELETE FROM staff RETURNING name INTO :x", -303, "cannot hold column"},
    };
    refuse(refused);
}

// The DECLARE makes section 1 for s, so s can be deallocated there although no PREPARE of it has
// been compiled. ALL belongs to no statement and reports section 0, but under AT it needs an
// at-section, 5, as t does with 4.
TEST_F(TaskListTest, DeallocateRunsOnThePreparedStatementsSection) {
    const Step steps[] = {
        {"DECLARE c CURSOR FOR s", {}, {}, 2, 30},
        {"DEALLOCATE PREPARE s", {{0, 0}, {8, 36}, {10, 0}}, {}, 1, 84},
        {"PREPARE t FROM :stmt", {{0, 0}, {5, 4}, {8, 27}, {10, 0}}, {5}, 3, 80},
        {"deallocate t", {{0, 0}, {8, 36}, {10, 0}}, {}, 3, 84},
        {"DEALLOCATE ALL", {{0, 0}, {8, 37}, {10, 0}}, {}, 0, 84},
        {"DEALLOCATE PREPARE ALL", {{0, 0}, {8, 37}, {10, 0}}, {}, 0, 84},
        {"AT other DEALLOCATE t", {{0, 0}, {8, 36}, {10, 0}}, {}, 4, 84},
        {"AT other DEALLOCATE ALL", {{0, 0}, {8, 37}, {10, 0}}, {}, 5, 84},
    };
    run(steps, true);
    // Here never is a name that no DECLARE or PREPARE has mentioned, which is what sets it apart
    // from s in the steps.
    const Refusal refused[] = {
        {"DEALLOCATE never", -514, "not prepared"},
        {"DEALLOCATE", -104, "must be followed by a name"},
        {"DEALLOCATE t u", -104, "write DEALLOCATE [PREPARE] statement | ALL"},
    };
    refuse(refused);
}

// These run with call type 24, like INSERT, and each takes a new section even where the
// savepoint's name repeats. A ROLLBACK without TO is another matter: it has call type 22 and no
// section.
TEST_F(TaskListTest, SavepointsAreStaticStatements) {
    const Step steps[] = {
        {"SAVEPOINT before_raise", {{0, 0}, {8, 24}, {10, 0}}, {}, 1, 72},
        {"RELEASE SAVEPOINT before_raise", {{0, 0}, {8, 24}, {10, 0}}, {}, 2, 73},
        {"RELEASE TO before_raise", {{0, 0}, {8, 24}, {10, 0}}, {}, 3, 73},
        {"ROLLBACK TO SAVEPOINT before_raise", {{0, 0}, {8, 24}, {10, 0}}, {}, 4, 74},
        {"ROLLBACK WORK TO before_raise", {{0, 0}, {8, 24}, {10, 0}}, {}, 5, 74},
    };
    run(steps, true);
    const Refusal refused[] = {
        {"SAVEPOINT", -104, "savepoint name"},
        {"ROLLBACK TO SAVEPOINT", -104, "savepoint name"},
        {"SAVEPOINT :x", -104, "Host variables are not allowed"},
        {"SAVEPOINT a ON ROLLBACK RETAIN CURSORS", -104, "write SAVEPOINT name"},
    };
    refuse(refused);
}

// Checks which variables OPEN hands back, not just their uses. OPEN c names none itself, so the
// four tokens must come from the DECLARE, in the order the query has them.
TEST_F(TaskListTest, OpenHandsBackTheCursorsInputVariables) {
    declare("lo", 496, 4);
    ASSERT_EQ(compile("DECLARE c CURSOR FOR SELECT name FROM staff WHERE dept BETWEEN :lo AND :x AND name = :name :ni")
                  .sqlcode,
              0);
    Compiled open = compile("OPEN c");
    ASSERT_EQ(open.sqlcode, 0) << open.message;
    // Fatal, because the loop below reads four tokens by index.
    ASSERT_EQ(open.tokens.size(), 4u);
    // Pairs of variable ID and use: lo is 5, the first ID after stmt's 4; x is 1; name is 2, with
    // use 1 because an indicator follows it; ni is 3, with use 9.
    const std::pair<uint32_t, uint32_t> expected[] = {{5, 0}, {1, 0}, {2, 1}, {3, 9}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(open.tokens[i].id, expected[i].first) << i;
        EXPECT_EQ(open.tokens[i].use, expected[i].second) << i;
    }
}

// Each WHENEVER holds for the statements after it until it is changed. Its check is a task after
// the call: 11 for SQLERROR, 12 for SQLWARNING, 13 for NOT FOUND, in that order whatever order
// they were set in. COMMIT and CONNECT get no 13 even while NOT FOUND is set; SELECT and DELETE
// do. After SQLERROR CONTINUE the 11 is gone, so the last DELETE ends with 12 and 13.
TEST_F(TaskListTest, WheneverStateAddsChecks) {
    const Step steps[] = {
        {"COMMIT", {{0, 0}, {8, 21}, {10, 0}}, {}, 0, 70},
        {"WHENEVER SQLERROR GOTO fail", {}, {}, 0, 180},
        {"COMMIT", {{0, 0}, {8, 21}, {10, 0}, {11, 0}}, {}, 0, 70},
        {"WHENEVER NOT FOUND DO handler(1,x)", {}, {}, 0, 170},
        {"SELECT id INTO :x FROM staff", {{0, 0}, {4, 1}, {8, 24}, {10, 0}, {11, 0}, {13, 0}}, {2}, 1, 50},
        {"CONNECT TO sample", {{16, place(11, 6)}, {11, 0}}, {}, 0, 40},
        {"WHENEVER SQLWARNING _sqlwarn", {}, {}, 0, 190},
        {"COMMIT", {{0, 0}, {8, 21}, {10, 0}, {11, 0}, {12, 0}}, {}, 0, 70},
        {"WHENEVER SQLERROR CONTINUE", {}, {}, 0, 180},
        {"WHENEVER NOT FOUND GO TO done", {}, {}, 0, 170},
        {"DELETE FROM staff WHERE id = 9", {{0, 0}, {8, 24}, {10, 0}, {12, 0}, {13, 0}}, {}, 2, 51},
    };
    // Uses are left out because the checks being tested appear in the tasks alone.
    run(steps, false);
}

TEST_F(TaskListTest, WheneverActionsTheGeneratedCodeCannotCarryAreRefused) {
    // The action must be one word: report(1, 2) has a space and is refused, while handler(1,x) in
    // the test above is accepted. A label containing the flag name _sqlerror is refused as well,
    // and the flag _sqlwarn is not accepted for SQLERROR.
    const Refusal cases[] = {
        {"WHENEVER SQLERROR GOTO :fail", -104, "without ':'"},
        {"WHENEVER SQLERROR STOP", -104, "not accepted"},
        {"WHENEVER SQLERROR DO report(1, 2)", -104, "one word"},
        {"WHENEVER SQLERROR DO report", -104, "one word"},
        {"WHENEVER SQLERROR GOTO my_sqlerror_exit", -104, "flag name _sqlerror"},
        {"WHENEVER SQLERROR _sqlwarn", -104, "not accepted"},
        {"WHENEVER SQLERROR GOTO 9lives", -104, "one label"},
        {"WHENEVER SQLERROR GOTO a b", -104, "one label"},
        {"WHENEVER SQLERROR", -104, "needs an action"},
        {"WHENEVER SOMETIMES CONTINUE", -104, "SQLERROR, SQLWARNING or NOT FOUND"},
    };
    refuse(cases);
    // A refused WHENEVER changes nothing.
    Compiled commit = compile("COMMIT");
    // No 11 after the call, so none of the refused SQLERROR actions took hold. The parentheses
    // around Tasks keep the macro from splitting its argument at the commas inside the braces.
    EXPECT_EQ(tasksOf(commit), (Tasks{{0, 0}, {8, 21}, {10, 0}}));
}

}  // namespace
}  // namespace vantor::services::testing
