// Conversions between host variables and column values, both ways, through
// real statements: numbers with their ranges, texts with truncation, nulls
// and indicators, dates and times in each date format, Booleans.
#include "runtime_fixture.h"

#include <cstring>

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

// Each test takes a table of cases, sends one host variable through a real statement and compares
// the SQL code, the variable's bytes and the indicator. The fixture's select reads an expression
// from a one-row table into the variable, and its insert writes the variable to a one-column table
// and reads it back quoted. Both rebuild the package, store it, connect, execute section 1 and
// disconnect, so no connection carries over between cases. The statement's outcome stays in the
// shared ca, because connecting and disconnecting report into an sqlca of their own.
enum : uint32_t { iso = 0, usa = 1, eur = 2 };

class ConversionTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function alone, so it has to
        // be tested here before any SQL runs.
        if (IsSkipped() || HasFatalFailure()) return;
        // odd and oddr hold texts that SQLite keeps in number columns.
        run("create table v(i integer, big integer, r real, s text, d date, tm time, n integer, yes integer,"
            " odd integer, oddr real)");
        // 3000000000 is above 2147483647, the largest 32-bit value, so big needs an 8-byte
        // variable; n supplies the null.
        run("insert into v values (42, 3000000000, 3.75, 'hello world', '2024-03-01', '13:05:09', null, 1,"
            " 'abc', 'xyz')");
        // x has no declared type, so SQLite applies no numeric or text conversion to it. What
        // insert reads back is the type the run-time bound: -7 for a number, '-7' for a text.
        run("create table inp(x)");
    }

    // Runs `select <expression> from v` into one host variable under the
    // date format.
    int select(const std::string& expression, Var var, uint32_t format = iso) {
        package.options.dateFormat = format;
        package.sections = {section(1, db::SectionKind::Query, "select " + expression + " from v", 0, 1)};
        store();
        struct sqlca session;
        if (connect("SAMPLE", 'S', &session) != 0) return session.sqlcode;
        exec(24, 1, {}, {var});
        disconnect(&session);
        return ca.sqlcode;
    }

    // Inserts one host variable and gives what the column holds, quoted.
    std::string insert(Var var, int* code) {
        run("delete from inp");
        package.sections = {section(1, db::SectionKind::Modify, "insert into inp values ($1)", 1)};
        store();
        struct sqlca session;
        connect("SAMPLE", 'S', &session);
        *code = exec(24, 1, {var});
        commit();
        disconnect(&session);
        return text("select quote(x) from inp");
    }
};

TEST_F(ConversionTest, NumbersIntoNumericVariables) {
    struct Case {
        const char* expression;
        int sqlType, length;
        int expectedCode;
        double expected;
    };
    // The limits are tried from both sides: -32768 is the lowest short and passes, while 40000
    // exceeds 32767 and is refused. For 8 bytes the limit is 9223372036854775807, which both
    // 9999999999999999999 and 1e19 exceed. Fractions are cut toward zero, so 3.75 gives 3 and
    // -3.75 gives -3.
    const Case cases[] = {
        {"i", 496, 4, 0, 42},
        {"i", 500, 2, 0, 42},
        {"big", 496, 4, sqlcodes::valueOutOfRange, 0},
        {"big * 0 + 40000", 500, 2, sqlcodes::valueOutOfRange, 0},
        {"-32768", 500, 2, 0, -32768},
        {"r", 496, 4, 0, 3},         // the fraction goes, as in SQL assignment
        {"-r", 500, 2, 0, -3},
        {"1e12", 496, 4, sqlcodes::valueOutOfRange, 0},
        {"'17'", 496, 4, 0, 17},     // numbers written as text
        {"' 2.5 '", 480, 8, 0, 2.5},
        {"s", 496, 4, sqlcodes::typeMismatch, 0},
        {"odd", 496, 4, sqlcodes::typeMismatch, 0},  // not read as 0
        {"odd", 480, 8, sqlcodes::typeMismatch, 0},
        {"oddr", 480, 8, sqlcodes::typeMismatch, 0},
        {"i", 480, 8, 0, 42},
        {"r", 480, 4, 0, 3.75},
        {"1e300", 480, 4, sqlcodes::valueOutOfRange, 0},
        {"count(*)", 500, 2, 0, 1},
        // A long int (496, length 8) gets all 8 bytes.
        {"big", 496, 8, 0, 3000000000},
        {"-big", 496, 8, 0, -3000000000},
        {"r", 496, 8, 0, 3},
        {"'-4000000000'", 496, 8, 0, -4000000000},
        {"'9999999999999999999'", 496, 8, sqlcodes::valueOutOfRange, 0},
        {"1e19", 496, 8, sqlcodes::valueOutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " as " + std::to_string(c.sqlType) + "/" + std::to_string(c.length));
        // One storage serves all the numeric types; the case's type and length decide which member
        // is read afterwards.
        union {
            int64_t l;
            int32_t i;
            int16_t s;
            double d;
            float f;
        } value{};
        value.d = -1;
        EXPECT_EQ(select(c.expression, {c.sqlType, c.length, &value}), c.expectedCode) << message();
        // After a refusal only the code is checked; what the variable then holds is left open.
        if (c.expectedCode != 0) continue;
        // Comparing as double loses nothing here: the largest magnitude is 4000000000, far below
        // 2^53, and 3.75 is exact even in a float.
        const double got = c.sqlType == 496   ? (c.length == 8 ? double(value.l) : value.i)
                           : c.sqlType == 500 ? value.s
                           : c.length == 4    ? double(value.f)
                                              : value.d;
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(ConversionTest, TextsIntoCharacterVariables) {
    struct Case {
        const char* expression;
        int sqlType, length;
        uint32_t format;
        std::string expected;  // the variable's bytes
        int16_t indicator;
    };
    // Type 460 counts the NUL in its length: "hello world" needs 12 bytes, and length 6 keeps five
    // letters and the NUL. Type 452 has none, so length 5 keeps five letters. In both cuts the
    // indicator is 11, the length before cutting.
    const Case cases[] = {
        {"s", 460, 21, iso, std::string("hello world\0", 12), 0},
        {"s", 460, 6, iso, std::string("hello\0", 6), 11},  // cut: the indicator holds the full length
        {"s", 452, 5, iso, "hello", 11},
        {"'ab'", 452, 5, iso, "ab   ", 0},                   // fixed length: blank padded, no NUL
        {"i", 460, 5, iso, std::string("42\0", 3), 0},
        {"r", 460, 10, iso, std::string("3.75\0", 5), 0},
        {"d", 384, 10, iso, "2024-03-01", 0},
        {"d", 384, 10, usa, "03/01/2024", 0},
        {"d", 384, 10, eur, "01.03.2024", 0},
        {"d", 460, 11, usa, std::string("03/01/2024\0", 11), 0},  // a DATE column read as text
        {"d || ' 10:00:00'", 384, 10, eur, "01.03.2024", 0},
        {"tm", 388, 8, iso, "13:05:09", 0},
        {"tm", 388, 8, usa, "01:05 PM", 0},
        {"tm", 388, 8, eur, "13.05.09", 0},
        {"'not a date'", 384, 10, iso, "not a date", 0},  // kept as the database has it
        {"d", 384, 6, iso, "2024-0", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.expression) + " as " + std::to_string(c.sqlType) + " format " +
                     std::to_string(c.format));
        char buffer[40];
        // The filler makes a write past the end visible: the longest declared length is 21, so the
        // byte at that index still lies inside the 40.
        std::memset(buffer, '#', sizeof buffer);
        // No case expects -7, so an indicator that was never written fails the comparison.
        int16_t indicator = -7;
        EXPECT_EQ(select(c.expression, {c.sqlType, c.length, buffer, &indicator}, c.format), 0) << message();
        // Built from a byte count rather than as a C string, so a NUL in the expected text is
        // compared too.
        EXPECT_EQ(std::string(buffer, c.expected.size()), c.expected);
        EXPECT_EQ(buffer[c.length], '#') << "wrote past the declared length";
        EXPECT_EQ(indicator, c.indicator);
        // A cut raises both warning flags although the SQL code stays 0; without a cut both are
        // blanks.
        EXPECT_EQ(ca.sqlwarn[1], c.indicator != 0 ? 'W' : ' ');
        EXPECT_EQ(ca.sqlwarn[0], c.indicator != 0 ? 'W' : ' ');
    }
}

TEST_F(ConversionTest, NullNeedsAnIndicator) {
    int32_t value = 5;
    int16_t indicator = 0;
    // A null sets the indicator to -1 and leaves the variable alone, hence the old 5 afterwards.
    EXPECT_EQ(select("n", intVar(value, &indicator)), 0);
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(value, 5);
    // The same null without an indicator is an error, as there is no way left to report it.
    EXPECT_EQ(select("n", intVar(value)), sqlcodes::nullWithoutIndicator);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "22002");
    EXPECT_EQ(select("i", intVar(value, &indicator)), 0);
    EXPECT_EQ(indicator, 0);
    EXPECT_EQ(value, 42);

    // The same rules for an 8-byte variable, where 3000000000 also shows that the upper half is
    // written.
    int64_t wide = 5;
    EXPECT_EQ(select("n", {496, 8, &wide, &indicator}), 0);
    EXPECT_EQ(indicator, -1);
    EXPECT_EQ(wide, 5);
    EXPECT_EQ(select("big", {496, 8, &wide, &indicator}), 0);
    EXPECT_EQ(indicator, 0);
    EXPECT_EQ(wide, 3000000000);
}

TEST_F(ConversionTest, BooleanIsTheWholeInt) {
    // With every byte set beforehand, storing a single byte would leave 0x7f in the other three,
    // and the comparison with 1 would fail.
    int32_t flag = 0x7f7f7f7f;
    EXPECT_EQ(select("yes", {452, 1, &flag}), 0) << message();
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(select("yes - 1", {452, 1, &flag}), 0);
    EXPECT_EQ(flag, 0);
    // The text '1' becomes the number 1, not its character code 49, while 'Y' below arrives as its
    // character code.
    EXPECT_EQ(select("'1'", {452, 1, &flag}), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(select("'Y'", {452, 1, &flag}), 0);
    EXPECT_EQ(flag, 'Y');
}

TEST_F(ConversionTest, HostValuesIntoColumns) {
    struct Case {
        const char* what;
        int sqlType, length;
        std::string bytes;  // the variable's storage
        int16_t indicator;
        int expectedCode;
        const char* stored;
    };
    // Takes the value's native bytes, as many as its type has, so the casts in the table decide
    // whether 2, 4 or 8 bytes are stored.
    auto asBytes = [](auto value) { return std::string(reinterpret_cast<const char*>(&value), sizeof value); };
    // The bytes may run past the declared length: "abcdefgh" with length 4 must store 'abcd'.
    // 2023-02-29 is refused because 2023 is no leap year, and 01:05 PM gains zero seconds. The
    // expected text of a refused case is not compared.
    const Case cases[] = {
        {"fixed text loses its padding", 452, 8, "abc     ", 0, 0, "'abc'"},
        {"fixed text ends at a NUL", 452, 8, std::string("ab\0cd   ", 8), 0, 0, "'ab'"},
        {"text never read past its length", 460, 4, "abcdefgh", 0, 0, "'abcd'"},
        {"text ends at its NUL", 460, 8, std::string("ab\0cdefg", 8), 0, 0, "'ab'"},
        {"ISO date", 384, 10, "2024-03-01", 0, 0, "'2024-03-01'"},
        {"USA date", 384, 10, "03/01/2024", 0, 0, "'2024-03-01'"},
        {"EUR date", 384, 10, "01.03.2024", 0, 0, "'2024-03-01'"},
        {"date that does not exist", 384, 10, "2023-02-29", 0, sqlcodes::invalidDatetime, "NULL"},
        {"blank date", 384, 10, "          ", 0, sqlcodes::invalidDatetime, "NULL"},
        {"USA time", 388, 8, "01:05 PM", 0, 0, "'13:05:00'"},
        {"EUR time", 388, 8, "13.05.09", 0, 0, "'13:05:09'"},
        {"time that does not exist", 388, 8, "25:00:00", 0, sqlcodes::invalidDatetime, "NULL"},
        {"int", 496, 4, asBytes(int32_t(-7)), 0, 0, "-7"},
        {"short", 500, 2, asBytes(int16_t(300)), 0, 0, "300"},
        {"double", 480, 8, asBytes(2.25), 0, 0, "2.25"},
        {"float", 480, 4, asBytes(1.5f), 0, 0, "1.5"},
        {"null by indicator", 496, 4, asBytes(int32_t(9)), -1, 0, "NULL"},
        {"long int", 496, 8, asBytes(int64_t(-5000000000)), 0, 0, "-5000000000"},
        {"long int null by indicator", 496, 8, asBytes(int64_t(9)), -1, 0, "NULL"},
        {"Boolean true", 452, 1, asBytes(int32_t(1)), 0, 0, "1"},
        {"Boolean false", 452, 1, asBytes(int32_t(0)), 0, 0, "0"},
        {"one-character flag", 452, 1, std::string("Y\0\0\0", 4), 0, 0, "'Y'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The case is const and a host variable needs a writable address, so text and indicator
        // are copied for each run.
        std::string storage = c.bytes;
        int16_t indicator = c.indicator;
        int code = 0;
        const std::string stored = insert({c.sqlType, c.length, storage.data(), &indicator}, &code);
        EXPECT_EQ(code, c.expectedCode) << message();
        EXPECT_EQ(stored, code == 0 ? c.stored : "<none>");
    }
}

}  // namespace
}  // namespace vantor::runtime::testing
