// The run-time's messages name what the program wrote: the statement by
// its line (a prepared statement by the statement that ran on it), the
// host variable by its name, in the 70 bytes of sqlerrmc; sqlaintp gives
// the whole text, a warning's too.
#include "runtime_fixture.h"

#include <cstring>
#include <functional>

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

using Kind = db::SectionKind;

// Runs the sections of one stored package against a four-row table and checks the wording of the
// errors and warnings that come back. The fixture gives each section its own source line and names
// the host variables, since those are what the texts are expected to quote. A test executes a
// section by its number, then compares the short text from message() and the full text that
// whole() gets from sqlaintp. Both have to be read before another call changes ca.
db::HostVariable named(const char* name, int sqlType, int length) {
    db::HostVariable v = hostVariable(sqlType, length);
    v.name = name;
    return v;
}

class MessageNamesTest : public RuntimeTest {
protected:
    // The base SetUp may skip the test or fail, which only returns from that function, so the rest
    // must be left out here explicitly.
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(k integer primary key, name text, qty integer, note text, hired date)");
        // The data provokes the failures: row 1 has a NULL note, rows 2 and 3 share qty 20 so a
        // query by 20 finds two rows, and the 70000 of row 4 exceeds the 32767 a short can hold.
        run("insert into t values (1, 'one', 10, null, null), (2, 'two', 20, 'x', null), "
            "(3, 'three', 20, 'y', null), (4, 'four', 70000, 'z', null)");
        // Each query has a single integer input named custKey, even section 4, which compares it
        // with qty; the output variable is what differs.
        auto query = [](uint16_t number, uint32_t line, std::string sql, db::HostVariable output) {
            db::Section s = section(number, Kind::Query, std::move(sql), 1, 1);
            s.sourceLine = line;
            s.inputs[0] = named("custKey", 496, 4);
            s.outputs[0] = std::move(output);
            return s;
        };
        db::Section insert = section(6, Kind::Modify, "insert into t(k, hired) values ($1, $2)", 2);
        insert.sourceLine = 61;
        insert.inputs = {named("custKey", 496, 4), named("hiredOn", 384, 10)};
        // PREPARE S stands at line 75, the DECLARE of its cursor at line
        // 71, which the section carries.
        db::Section prepared = section(7, Kind::Dynamic, "");
        // The texts expected for this section show no line number: they identify it by S, the
        // cursorName set below.
        prepared.sourceLine = 71;
        prepared.cursorName = "S";
        package.sections = {
            query(1, 12, "select note from t where k = $1", named("custNote", 460, 21)),
            query(2, 23, "select qty from t where k = $1", named("custQty", 500, 2)),
            query(3, 34, "select name from t where k = $1", named("custQty", 496, 4)),
            query(4, 45, "select name from t where qty = $1", named("custName", 460, 21)),
            query(5, 56, "select name from t where k = $1", named("custName", 460, 3)),
            insert,
            prepared,
        };
        store();
        ASSERT_EQ(connect(), 0);
    }

    // Gives sqlaintp's text for the current ca, or an empty string if the returned length is zero
    // or less. The string is built from that length, not from a terminating NUL.
    std::string whole() {
        char text[1024];
        const int length = sqlaintp(text, sizeof text, 0, &ca);
        return length > 0 ? std::string(text, size_t(length)) : std::string();
    }
};

// The lambdas capture the locals by reference, so a case's key takes effect only because the loop
// assigns it before calling run.
TEST_F(MessageNamesTest, FailuresNameTheStatementAndTheHostVariable) {
    char text[21] = "";
    // Well formed but invalid, as 2023 is not a leap year.
    char date[11] = "2023-02-29";
    int16_t small = 0;
    int32_t key = 0, number = 0;
    struct Case {
        const char* what;
        int32_t key;
        std::function<int()> run;
        int code;
        const char* starts;  // sqlerrmc's first bytes
        const char* words;   // somewhere in sqlaintp's whole text
    };
    const Case cases[] = {
        {"NULL without an indicator", 1, [&] { return exec(24, 1, {intVar(key)}, {charVar(text, 21)}); },
         sqlcodes::nullWithoutIndicator, "line 12 (section 1): host variable custNote receives a NULL",
         "add one (:custNote :ind)"},
        {"too narrow", 4, [&] { return exec(24, 2, {intVar(key)}, {shortVar(small)}); }, sqlcodes::valueOutOfRange,
         "line 23 (section 2): host variable custQty is a short, too narrow",
         "for the value 70000 of column 1: declare it wider"},
        {"no number", 2, [&] { return exec(24, 3, {intVar(key)}, {intVar(number)}); }, sqlcodes::typeMismatch,
         "line 34 (section 3): host variable custQty is an int", "the value 'two' of column 1 is not a number"},
        {"more than one row", 20, [&] { return exec(24, 4, {intVar(key)}, {charVar(text, 21)}); },
         sqlcodes::moreThanOneRow, "line 45 (section 4): SELECT INTO found more than one row: use a cursor",
         "(INTO custName)"},
        {"no date", 9, [&] { return exec(24, 6, {intVar(key), {384, 10, date}}); }, sqlcodes::invalidDatetime,
         "line 61 (section 6): host variable hiredOn holds the date '2023-02-29'",
         "write it as yyyy-mm-dd"},
        {"a prepared statement's text", 0, [&] { return execText(27, 7, "select nosuch from t"); },
         sqlcodes::unknownColumn, "PREPARE S (section 7): ", "nosuch"},
        {"the OPEN of a cursor over it", 0,
         [&] {
             // A failed PREPARE returns -1, so the case fails on its code instead of going on to
             // an OPEN without a statement.
             if (execText(27, 7, "select k from t where hired = ?") != 0) return -1;
             return exec(26, 7, {{384, 10, date}});
         },
         sqlcodes::invalidDatetime, "OPEN of the cursor over S (section 7): the input variable 1 holds",
         "the date '2023-02-29', which is not valid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        key = c.key;
        EXPECT_EQ(c.run(), c.code) << message();
        // rfind with position 0 matches only at the very start, so this tests a prefix.
        EXPECT_EQ(message().rfind(c.starts, 0), 0u) << message();
        // Guards the table itself: an expected start longer than the 70 bytes of sqlerrmc could
        // not fit there.
        EXPECT_LE(std::strlen(c.starts), 70u);
        EXPECT_NE(whole().find(c.words), std::string::npos) << whole();
        // Ends the transaction so that a failed case leaves nothing open for the next one.
        rollback();
    }
}

// Three bytes hold two characters and the NUL, so 'three' arrives as "th", while the indicator
// gives the full length, 5. The statement still succeeds with code 0; the cut shows only in the
// sqlwarn flags, the SQLSTATE and the text.
TEST_F(MessageNamesTest, AValueCutShortNamesItsVariableInTheWarning) {
    char cut[3] = "";
    int16_t indicator = 0;
    int32_t key = 3;
    ASSERT_EQ(exec(24, 5, {intVar(key)}, {charVar(cut, 3, &indicator)}), 0) << message();
    EXPECT_STREQ(cut, "th");
    EXPECT_EQ(indicator, 5);
    EXPECT_EQ(ca.sqlwarn[0], 'W');
    EXPECT_EQ(ca.sqlwarn[1], 'W');
    EXPECT_EQ(std::string(ca.sqlstate, 5), "01004");
    EXPECT_EQ(message().rfind("line 56 (section 5): host variable custName holds the value cut short", 0), 0u)
        << message();
    EXPECT_NE(whole().find("SQL0 (SQLSTATE 01004): the statement succeeded: line 56 (section 5)"), std::string::npos)
        << whole();
    // The next statement's clean area says nothing of it.
    key = 2;
    // Row 2 has the note 'x', which fits and is not NULL, so this statement gives neither a
    // warning nor an error.
    char note[21] = "";
    ASSERT_EQ(exec(24, 1, {intVar(key)}, {charVar(note, 21)}), 0) << message();
    EXPECT_EQ(message(), "");
    EXPECT_EQ(whole().find("cut short"), std::string::npos) << whole();
}

// The warning a disconnect gives (01V01) reaches sqlaintp's text.
TEST_F(MessageNamesTest, AWarningsTextReachesSqlaintp) {
    // Key 9 is not in the table and the date is valid, so the insert succeeds and leaves
    // uncommitted work, which the disconnect then rolls back with a warning.
    int32_t key = 9;
    char date[11] = "2024-03-01";
    ASSERT_EQ(exec(24, 6, {intVar(key), {384, 10, date}}), 0) << message();
    ASSERT_EQ(disconnect(), 0) << message();
    ASSERT_EQ(std::string(ca.sqlstate, 5), "01V01");
    EXPECT_NE(whole().find("the statement succeeded: connection "), std::string::npos) << whole();
    EXPECT_NE(whole().find("transaction rolled back"), std::string::npos) << whole();
}

}  // namespace
}  // namespace vantor::runtime::testing
