// Dynamic statements: PREPARE and EXECUTE with ? markers, EXECUTE IMMEDIATE.
#include "runtime_fixture.h"

#include "interface/code_table.h"
#include "runtime/dynamic_text.h"
#include "runtime/include/sqlda.h"

namespace vantor::runtime::testing {
namespace {

// The tests hand statement text to the run-time and follow it through its states: 27 prepares, 28
// executes, 29 describes, 36 and 37 deallocate, and 23 prepares and runs in one call. A prepared
// query is read through the cursor calls 26, 25 and 20 on the same section. What is prepared
// belongs to a section on one connection and lasts until it is prepared again or deallocated.
// Values travel in host variables or in an SQLDA, whose entries a test fills before the call. One
// plain test checks the numbering of ? markers without a database.
class DynamicTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        run("create table t(a integer, b text)");
        // The section carries no text, since that arrives with the prepare. Its name S1 serves
        // both the statement and the cursor over it.
        db::Section s = section(1, db::SectionKind::Dynamic, "");
        s.cursorName = "S1";
        // AT OTHER: S1's section and none; SET CONNECTION SAMPLE.
        auto at = [](uint16_t number, const char* connection, uint16_t target) {
            db::Section a = section(number, db::SectionKind::At, std::to_string(target));
            a.cursorName = connection;
            return a;
        };
        package.sections = {s, section(2, db::SectionKind::Immediate, ""), at(3, "OTHER", 1), at(4, "OTHER", 0),
                            at(5, "SAMPLE", 0)};
        store();
        ASSERT_EQ(connect(), 0);
    }
};

TEST_F(DynamicTest, PrepareOnceExecuteManyTimes) {
    // The second ? is inside quotes and stays text, so one variable is enough and the rows read
    // 1?x, 2?x and 3?x.
    ASSERT_EQ(execText(27, 1, "insert into t values (?, '?x')"), 0) << message();
    for (int32_t a = 1; a <= 3; ++a) {
        SCOPED_TRACE(a);
        EXPECT_EQ(exec(28, 1, {intVar(a)}), 0) << message();
        EXPECT_EQ(ca.sqlerrd[2], 1);
    }
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(text("select group_concat(a || b) from t"), "1?x,2?x,3?x");
}

TEST_F(DynamicTest, SearchedChangeWithoutRowsIsNotFound) {
    ASSERT_EQ(execText(27, 1, "delete from t where a = ?"), 0);
    int32_t a = 5;
    // A valid delete that matches nothing is not a success with a count of 0 but notFound.
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::notFound);
}

TEST_F(DynamicTest, ExecuteBeforePrepareAndBadText) {
    int32_t a = 1;
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::statementNotPrepared);
    // A failed prepare leaves nothing to execute, which the next call confirms.
    EXPECT_EQ(execText(27, 1, "insert into nosuch values (?)"), sqlcodes::unknownTable);
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::statementNotPrepared);
    EXPECT_EQ(execText(27, 1, "insert into t values (?"), sqlcodes::syntaxError);
    EXPECT_EQ(exec(27, 1), sqlcodes::invalidCall);  // no text set
}

TEST_F(DynamicTest, ExecuteImmediate) {
    EXPECT_EQ(execText(23, 2, "create table u(x integer)"), 0) << message();
    EXPECT_EQ(execText(23, 2, "insert into u values (1), (2)"), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 2);
    // Run a second time so that the final count is 2 + 2 = 4; the statements after it change no
    // rows.
    EXPECT_EQ(execText(23, 2, "insert into u values (1), (2)"), 0);
    EXPECT_EQ(execText(23, 2, "update u set x = 0 where x > 100"), sqlcodes::notFound);
    // There is no way to pass values with the immediate call, so a marker in its text is refused.
    EXPECT_EQ(execText(23, 2, "insert into u values (?)"), sqlcodes::syntaxError);
    EXPECT_EQ(execText(23, 2, "drop table nosuch"), sqlcodes::unknownTable);
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from u"), 4);
}

// A failure's message longer than sqlerrmc is cut where a character ends,
// whichever byte the 70th is, and the area says which product filled it.
TEST_F(DynamicTest, LongMessageCutAtACharacter) {
    // Forty two-byte characters make 80 bytes, more than the 70 the message field holds.
    std::string name;
    for (int i = 0; i < 40; ++i) name += "\xc3\xa9";
    // The extra x shifts the name by one byte, so in one of the two runs the 70th byte falls in
    // the middle of a character.
    for (const std::string& table : {name, "x" + name}) {
        SCOPED_TRACE(table.size());
        EXPECT_EQ(execText(23, 2, ("drop table " + table).c_str()), sqlcodes::unknownTable);
        const std::string kept = message();
        // Dropping half a character costs one byte at most, which leaves 69 or 70.
        EXPECT_GE(kept.size(), 69u);
        // 0xC3 is the first byte of the two-byte character, so it must not be the last one kept.
        EXPECT_NE(static_cast<unsigned char>(ca.sqlerrmc[kept.size() - 1]), 0xC3) << "half a character at the end";
        EXPECT_EQ(std::string(ca.sqlerrp, 8), "VANTOR01");
    }
    // The product field must be filled after a success as well as after a failure.
    EXPECT_EQ(execText(23, 2, "create table u(x integer)"), 0) << message();
    EXPECT_EQ(std::string(ca.sqlerrp, 8), "VANTOR01");
}

// A struct sqlda pointer as the generated code hands it over: type 0,
// length 0, the pointer's address.
Var sqldaVar(struct sqlda*& da) { return {0, 0, &da}; }

// Lets a unique_ptr own what sqldaAlloc and sqldaAlloc2 return, so it is released even when an
// ASSERT leaves the test early.
struct SqldaDeleter {
    void operator()(struct sqlda* da) const { sqldaFree(da); }
};
using SqldaPtr = std::unique_ptr<struct sqlda, SqldaDeleter>;

// Fills one entry with the caller's addresses, so data and indicator must outlive the calls that
// use it. An indicator makes the type odd: 460 becomes 461. Passing none clears an earlier one.
// The entry must lie within the allocation, and sqld and the element counts are left to the
// caller.
void setEntry(struct sqlda* da, int i, int sqlType, int length, void* data, int16_t* indicator = nullptr) {
    da->sqlvar[i].sqltype = int16_t(sqlType + (indicator != nullptr ? 1 : 0));
    da->sqlvar[i].sqllen = int16_t(length);
    da->sqlvar[i].sqldata = static_cast<char*>(data);
    da->sqlvar[i].sqlind = indicator;
}

TEST_F(DynamicTest, CursorOverAPreparedStatementPreparedAgain) {
    run("insert into t values (1, 'one'), (2, 'two'), (3, 'three')");
    ASSERT_EQ(execText(27, 1, "select a, b from t where a >= ? order by a"), 0) << message();
    int32_t from = 2, a = 0;
    char b[10] = "";
    EXPECT_EQ(exec(26, 1, {intVar(from)}), 0) << message();
    // A second open is refused without harm to the first, whose rows the loop below still reads.
    EXPECT_EQ(exec(26, 1, {intVar(from)}), sqlcodes::cursorState);
    std::string seen;
    while (exec(25, 1, {}, {intVar(a), charVar(b, 10)}) == 0) seen += std::to_string(a) + b + ",";
    EXPECT_EQ(ca.sqlcode, sqlcodes::notFound);
    EXPECT_EQ(seen, "2two,3three,");
    EXPECT_EQ(exec(28, 1, {intVar(from)}), sqlcodes::cursorState);  // its rows belong to the cursor
    EXPECT_EQ(exec(20, 1), 0);

    // Prepared again, with another text and no markers: the cursor opens again.
    ASSERT_EQ(execText(27, 1, "select count(*), max(b) from t"), 0) << message();
    // Opened without inputs, because the new text has no markers; the earlier starting value must
    // not linger.
    EXPECT_EQ(exec(26, 1), 0) << message();
    EXPECT_EQ(exec(25, 1, {}, {intVar(a), charVar(b, 10)}), 0) << message();
    EXPECT_EQ(a, 3);
    // The largest text is "two": it shares its t with "three", and w sorts after h.
    EXPECT_STREQ(b, "two");
    // A PREPARE while the cursor is open closes it.
    ASSERT_EQ(execText(27, 1, "insert into t values (?, 'x')"), 0) << message();
    EXPECT_EQ(exec(25, 1, {}, {intVar(a), charVar(b, 10)}), sqlcodes::cursorState);
    // An insert can be prepared under the same name but gives a cursor nothing to read, so the
    // open is refused.
    EXPECT_EQ(exec(26, 1, {intVar(from)}), sqlcodes::notAQuery);
    EXPECT_NE(message().find("returns no rows"), std::string::npos) << message();
}

// DEALLOCATE drops the statement on its connection (AT names another):
// the name is then as one never prepared until it is prepared again.
TEST_F(DynamicTest, DeallocateOnEachConnectionAndAll) {
    ASSERT_EQ(execText(27, 1, "insert into t values (?, 'here')"), 0) << message();
    ASSERT_EQ(connect("SAMPLE AS OTHER"), 0) << message();  // OTHER is current now
    // The same section is prepared a second time on the current connection, with a different text,
    // and the one on SAMPLE must survive it.
    ASSERT_EQ(execText(27, 1, "insert into t values (?, 'there')"), 0) << message();
    ASSERT_EQ(exec(50, 5), 0) << message();  // SET CONNECTION SAMPLE

    int32_t a = 1;
    EXPECT_EQ(exec(37, 4), 0) << message();  // AT OTHER DEALLOCATE ALL
    // Section 3 leads to section 1 on OTHER, although SAMPLE is the current connection.
    EXPECT_EQ(exec(28, 3, {intVar(a)}), sqlcodes::statementNotPrepared);
    EXPECT_EQ(exec(36, 3), sqlcodes::statementNotPrepared);
    EXPECT_EQ(exec(28, 1, {intVar(a)}), 0) << message();  // SAMPLE's S1 stays
    EXPECT_EQ(exec(36, 1), 0) << message();
    EXPECT_EQ(exec(28, 1, {intVar(a)}), sqlcodes::statementNotPrepared);
    EXPECT_EQ(exec(36, 1), sqlcodes::statementNotPrepared);
    // Dropping all succeeds even with nothing prepared, whereas dropping one named statement that
    // is not prepared is an error. Section 0 names no connection.
    EXPECT_EQ(exec(37, 0), 0) << message();  // nothing left to drop

    ASSERT_EQ(execText(27, 1, "insert into t values (?, 'again')"), 0) << message();
    a = 2;
    EXPECT_EQ(exec(28, 1, {intVar(a)}), 0) << message();
    ASSERT_EQ(commit(), 0);
    // Had 'there' been run in place of 'here', it would show up in this list.
    EXPECT_EQ(text("select group_concat(a || b) from t"), "1here,2again");
}

TEST_F(DynamicTest, ExecuteIntoReadsOneRow) {
    run("insert into t values (1, 'one'), (2, 'two')");
    int32_t key = 2, a = 0;
    char b[10] = "";
    // The state is checked even though the variables given do not fit the later query of two
    // columns.
    EXPECT_EQ(exec(28, 1, {intVar(key)}, {intVar(a)}), sqlcodes::statementNotPrepared);
    ASSERT_EQ(execText(27, 1, "select a, b from t where a >= ?"), 0) << message();
    EXPECT_EQ(exec(28, 1, {intVar(key)}, {intVar(a), charVar(b, 10)}), 0) << message();
    EXPECT_EQ(a, 2);
    EXPECT_STREQ(b, "two");
    // No row has a key of 9 or more, and the outputs keep their values from the call before.
    key = 9;
    EXPECT_EQ(exec(28, 1, {intVar(key)}, {intVar(a), charVar(b, 10)}), sqlcodes::notFound);
    EXPECT_EQ(a, 2);
    // Two rows have a key of at least 1, but single variables have room for one, so the call is an
    // error and not a silent first row.
    key = 1;
    EXPECT_EQ(exec(28, 1, {intVar(key)}, {intVar(a), charVar(b, 10)}), sqlcodes::moreThanOneRow);
    ASSERT_EQ(execText(27, 1, "delete from t where a = ?"), 0) << message();
    // Key 1 would match a row. The count of 2 at the end shows that the refused call did not
    // delete it.
    EXPECT_EQ(exec(28, 1, {intVar(key)}, {intVar(a)}), sqlcodes::notAQuery);
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 2);
}

TEST_F(DynamicTest, DescribeFillsTheSqlda) {
    run("create table d(k integer primary key, n integer not null, v varchar(12), w text, day date)");
    SqldaPtr owner(sqldaAlloc(8));
    struct sqlda* da = owner.get();
    // Describing needs a prepared statement too, however much room the SQLDA has.
    EXPECT_EQ(exec(29, 1, {}, {sqldaVar(da)}), sqlcodes::statementNotPrepared);
    ASSERT_EQ(execText(27, 1, "select k, n, v, w, day, n + 1 as expr from d"), 0) << message();
    ASSERT_EQ(exec(29, 1, {}, {sqldaVar(da)}), 0) << message();
    ASSERT_EQ(da->sqld, 6);
    struct Expected {
        const char* name;
        int sqltype;
        int sqllen;
    };
    // Columns that cannot be null have even types, the others odd ones. varchar(12) takes 13 bytes
    // with its NUL, a text without a declared length gets 256, and an integer is reported with 8
    // bytes because SQLite integers have up to 64 bits.
    const Expected columns[] = {
        {"k", 496, 8}, {"n", 496, 8}, {"v", 461, 13}, {"w", 461, 256}, {"day", 385, 10},
    };
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(columns[i].name);
        const struct sqlvar& entry = da->sqlvar[i];
        // The name is read by its length field and not up to a NUL.
        EXPECT_EQ(std::string(entry.sqlname.data, size_t(entry.sqlname.length)), columns[i].name);
        EXPECT_EQ(entry.sqltype, columns[i].sqltype);
        EXPECT_EQ(entry.sqllen, columns[i].sqllen);
    }
    // An expression may be NULL; its type is the database's (on SQLite,
    // which does not know it, text).
    EXPECT_EQ(da->sqlvar[5].sqltype % 2, 1);

    // Too small: sqld says how many entries it takes, nothing else is set.
    SqldaPtr smallOwner(sqldaAlloc(2));
    struct sqlda* small = smallOwner.get();
    EXPECT_EQ(exec(29, 1, {}, {sqldaVar(small)}), sqlcodes::descriptorTooSmall);
    EXPECT_EQ(ca.sqlwarn[0], 'W');
    // With 2 entries for 6 columns, sqld still becomes 6, so a caller can allocate that many and
    // describe again.
    EXPECT_EQ(small->sqld, 6);
    EXPECT_EQ(small->sqlvar[0].sqltype, 0);

    // A statement without rows has no columns.
    ASSERT_EQ(execText(27, 1, "delete from d"), 0) << message();
    ASSERT_EQ(exec(29, 1, {}, {sqldaVar(da)}), 0) << message();
    // Zero replaces the 6 left from the earlier describe, which is how a caller tells a statement
    // without rows from a query.
    EXPECT_EQ(da->sqld, 0);
}

TEST_F(DynamicTest, ValuesThroughSqldas) {
    ASSERT_EQ(execText(27, 1, "insert into t values (?, ?)"), 0) << message();
    SqldaPtr inOwner(sqldaAlloc(2));
    struct sqlda* in = inOwner.get();
    int32_t a = 7;
    char b[10] = "seven";
    int16_t bNull = -1;
    // sqld is the number of entries in use and has to match the two markers.
    in->sqld = 2;
    setEntry(in, 0, 496, 4, &a);
    setEntry(in, 1, 460, 10, b);
    EXPECT_EQ(exec(28, 1, {sqldaVar(in)}), 0) << message();
    a = 8;
    // Sets the entry again with an indicator of -1, so the row gets a null although b still holds
    // "seven".
    setEntry(in, 1, 460, 10, b, &bNull);
    EXPECT_EQ(exec(28, 1, {sqldaVar(in)}), 0) << message();
    // The record's own address works as well as its pointer's.
    a = 9;
    EXPECT_EQ(exec(28, 1, {{0, 0, in}}), 0) << message();

    ASSERT_EQ(execText(27, 1, "select a, b from t where a > ? order by a"), 0) << message();
    int32_t from = 7;
    // The same record serves the query with a single marker: lowering sqld to 1 takes the second
    // entry out of use.
    in->sqld = 1;
    setEntry(in, 0, 496, 4, &from);
    EXPECT_EQ(exec(26, 1, {sqldaVar(in)}), 0) << message();
    SqldaPtr outOwner(sqldaAlloc(2));
    struct sqlda* out = outOwner.get();
    double got = 0;
    char word[10] = "";
    int16_t textNull = 0;
    out->sqld = 2;
    // The integer column is read into a double, so the conversion follows the entry's type and not
    // the column's.
    setEntry(out, 0, 480, 8, &got);
    setEntry(out, 1, 460, 10, word, &textNull);
    ASSERT_EQ(exec(25, 1, {}, {sqldaVar(out)}), 0) << message();
    EXPECT_EQ(got, 8);
    EXPECT_EQ(textNull, -1);
    ASSERT_EQ(exec(25, 1, {}, {sqldaVar(out)}), 0) << message();
    EXPECT_EQ(got, 9);
    EXPECT_EQ(textNull, -1);
    EXPECT_EQ(exec(25, 1, {}, {sqldaVar(out)}), sqlcodes::notFound);
    EXPECT_EQ(exec(20, 1), 0);
    ASSERT_EQ(commit(), 0);
    // coalesce makes the nulls visible as -, since joining a null to a text would give null and
    // group_concat would skip the row.
    EXPECT_EQ(text("select group_concat(a || coalesce(b, '-')) from t"), "7seven,8-,9-");
}

TEST_F(DynamicTest, BadSqldasAreRefusedAndChangeNothing) {
    ASSERT_EQ(execText(27, 1, "insert into t values (?, ?)"), 0) << message();
    int32_t a = 1;
    struct Case {
        const char* what;
        int32_t sqlcode;
        void (*spoil)(struct sqlda*);
    };
    // Each function breaks one thing in an SQLDA that is otherwise valid. With two entries
    // allocated, 3 is beyond sqln and 1 is too few for two markers. Type 497 announces an
    // indicator that the entry lacks.
    const Case cases[] = {
        {"too few entries for the markers", sqlcodes::invalidCall, [](struct sqlda* da) { da->sqld = 1; }},
        {"sqld above sqln", sqlcodes::invalidCall, [](struct sqlda* da) { da->sqld = 3; }},
        {"negative sqld", sqlcodes::invalidCall, [](struct sqlda* da) { da->sqld = -1; }},
        {"null sqldata", sqlcodes::invalidDescriptorAddress, [](struct sqlda* da) { da->sqlvar[1].sqldata = nullptr; }},
        {"odd type without sqlind", sqlcodes::invalidDescriptorAddress, [](struct sqlda* da) { da->sqlvar[1].sqltype = 497; }},
        {"unknown type", sqlcodes::invalidCall, [](struct sqlda* da) { da->sqlvar[1].sqltype = 999; }},
        {"no identifier", sqlcodes::invalidCall, [](struct sqlda* da) { std::memcpy(da->sqldaid, "XXXXXXXX", 8); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A new SQLDA for each case keeps one case's damage out of the next.
        SqldaPtr owner(sqldaAlloc(2));
        struct sqlda* da = owner.get();
        da->sqld = 2;
        setEntry(da, 0, 496, 4, &a);
        setEntry(da, 1, 496, 4, &a);
        test.spoil(da);
        EXPECT_EQ(exec(28, 1, {sqldaVar(da)}), test.sqlcode) << message();
        // The message has to point to the SQLDA, as the codes alone also occur for other bad
        // calls.
        EXPECT_NE(message().find("SQLDA"), std::string::npos) << message();
    }
    // Here the pointer variable exists but holds null, which differs from passing a variable that
    // is no SQLDA at all, as the last call does.
    struct sqlda* none = nullptr;
    EXPECT_EQ(exec(28, 1, {sqldaVar(none)}), sqlcodes::invalidDescriptorAddress);
    EXPECT_EQ(exec(29, 1, {}, {sqldaVar(none)}), sqlcodes::invalidDescriptorAddress);
    EXPECT_EQ(exec(29, 1, {}, {intVar(a)}), sqlcodes::invalidCall);
    ASSERT_EQ(commit(), 0);
    // No row may remain, not even from the cases where the first entry was valid.
    EXPECT_EQ(scalar("select count(*) from t"), 0);
}

// As the generated code names an SQLDA: `&da` through the C++ overload,
// which tells a pointer from a record, and a name that is neither.
TEST_F(DynamicTest, SqldaNamedAsTheGeneratedCodeNamesIt) {
    ASSERT_EQ(execText(27, 1, "select a from t"), 0) << message();
    SqldaPtr owner(sqldaAlloc(1));
    struct sqlda* da = owner.get();
    // A generic lambda keeps the static type of its argument, which the overload of sqlasetv needs
    // to tell the address of a pointer from a record or an unrelated address. Type and length are
    // 0 for all of them.
    auto describeWith = [&](auto address) {
        sqlastrt(programId, nullptr, &ca);
        sqlaaloc(90, 1, 1, nullptr);
        sqlasetv(90, 0, 0, 0, address, NULL, NULL);
        sqlacall(29, 1, 0, 90, nullptr);
        sqlastop(nullptr);
        return ca.sqlcode;
    };
    // Reset before each describe, so that the 1 afterwards must have been written by that call.
    da->sqld = 0;
    EXPECT_EQ(describeWith(&da), 0) << message();
    EXPECT_EQ(da->sqld, 1);
    da->sqld = 0;
    EXPECT_EQ(describeWith(da), 0) << message();  // the record itself
    EXPECT_EQ(da->sqld, 1);
    int16_t notAnSqlda = 0;
    EXPECT_EQ(describeWith(&notAnSqlda), sqlcodes::invalidCall);
    EXPECT_NE(message().find("given as an SQLDA"), std::string::npos) << message();
    struct sqlda* none = nullptr;
    EXPECT_EQ(describeWith(&none), sqlcodes::invalidDescriptorAddress);
}

#if SQLDA_ARRAYS
// An SQLDA2's entries carry element counts: EXECUTE runs once per element,
// a single value (sqlelems 1) repeated; FETCH fills up to the smallest.
TEST_F(DynamicTest, Sqlda2EntriesAreHostArrays) {
    ASSERT_EQ(execText(27, 1, "insert into t values (?, ?)"), 0) << message();
    SqldaPtr inOwner(sqldaAlloc2(2));
    struct sqlda* in = inOwner.get();
    int32_t as[4] = {1, 2, 3, 4};
    // The elements lie 6 bytes apart, the same as the length given for the entry, which is how the
    // run-time steps from one text to the next.
    char bs[4][6] = {"one", "two", "three", "four"};
    int16_t bNulls[4] = {0, -1, 0, 0};
    in->sqld = 2;
    setEntry(in, 0, 496, 4, as);
    setEntry(in, 1, 460, 6, bs, bNulls);
    // setEntry does not touch the counts, so they are set separately; the call then adds four rows
    // and reports their sum.
    in->sqlvar[0].sqlelems = 4;
    in->sqlvar[1].sqlelems = 4;
    EXPECT_EQ(exec(28, 1, {sqldaVar(in)}), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 4);
    // A single value beside an array gives every element's run its value.
    char same[6] = "same";
    int32_t more[3] = {5, 6, 7};
    setEntry(in, 0, 496, 4, more);
    // No indicator is given here, so the entry returns to the even type and the null from the
    // first run has no further effect.
    setEntry(in, 1, 460, 6, same);
    in->sqlvar[0].sqlelems = 3;
    in->sqlvar[1].sqlelems = 1;
    EXPECT_EQ(exec(28, 1, {sqldaVar(in)}), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 3);

    ASSERT_EQ(execText(27, 1, "select a, b from t order by a"), 0) << message();
    EXPECT_EQ(exec(26, 1), 0) << message();
    SqldaPtr outOwner(sqldaAlloc2(2));
    struct sqlda* out = outOwner.get();
    int32_t got[3] = {};
    char words[3][8] = {};
    int16_t wordNulls[3] = {};
    out->sqld = 2;
    setEntry(out, 0, 496, 4, got);
    setEntry(out, 1, 460, 8, words, wordNulls);
    out->sqlvar[0].sqlelems = 3;
    out->sqlvar[1].sqlelems = 3;
    std::string seen;
    std::vector<int> blocks;
    // Seven rows in blocks of three come as 3, 3 and 1. The short block is still a success, and
    // notFound follows only on the next fetch. Elements past sqlerrd[2] are leftovers, so the
    // inner loop stops there.
    while (exec(25, 1, {}, {sqldaVar(out)}) == 0) {
        blocks.push_back(ca.sqlerrd[2]);
        for (int i = 0; i < ca.sqlerrd[2]; ++i)
            seen += std::to_string(got[i]) + (wordNulls[i] < 0 ? "-" : words[i]) + ",";
    }
    EXPECT_EQ(ca.sqlcode, sqlcodes::notFound) << message();
    EXPECT_EQ(blocks, (std::vector<int>{3, 3, 1}));
    EXPECT_EQ(seen, "1one,2-,3three,4four,5same,6same,7same,");
    EXPECT_EQ(exec(20, 1), 0);

    // EXECUTE INTO takes up to the smallest count of rows; an array is no
    // value for OPEN.
    ASSERT_EQ(execText(27, 1, "select a, b from t where a > ? order by a"), 0) << message();
    int32_t after = 5;
    // The rows after 5 are 6 and 7, so two of the three elements are filled and the call succeeds
    // where single variables would report too many rows.
    EXPECT_EQ(exec(28, 1, {intVar(after)}, {sqldaVar(out)}), 0) << message();
    EXPECT_EQ(ca.sqlerrd[2], 2);
    EXPECT_EQ(got[1], 7);
    // Entry 0 still has the count of 3 from the insert, which an open cannot take as its single
    // input.
    in->sqld = 1;
    EXPECT_EQ(exec(26, 1, {sqldaVar(in)}), sqlcodes::hostArrayMisuse) << message();
}

// An SQLDA made as before ("SQLDA   ") is never read as arrays, whatever
// the bytes where an SQLDA2 keeps its counts hold; an SQLDA2's bad counts
// are refused naming the entry, and nothing runs.
TEST_F(DynamicTest, OldSqldasAreSingleValuesAndBadCountsAreRefused) {
    run("insert into t values (1, 'one'), (2, 'two')");
    ASSERT_EQ(execText(27, 1, "select a from t order by a"), 0) << message();
    EXPECT_EQ(exec(26, 1), 0) << message();
    SqldaPtr oldOwner(sqldaAlloc(1));
    struct sqlda* old = oldOwner.get();
    // The two elements with -7 are sentinels: they would be overwritten if the count of 3 set
    // below were believed.
    int32_t got[3] = {0, -7, -7};
    old->sqld = 1;
    setEntry(old, 0, 496, 4, got);
    old->sqlvar[0].sqlelems = 3;  // the padding of a program built before SQLDA2
    ASSERT_EQ(exec(25, 1, {}, {sqldaVar(old)}), 0) << message();
    EXPECT_EQ(got[0], 1);
    EXPECT_EQ(got[1], -7);
    EXPECT_EQ(ca.sqlerrd[2], 1);
    EXPECT_EQ(exec(20, 1), 0);

    ASSERT_EQ(execText(27, 1, "insert into t values (?, ?)"), 0) << message();
    int32_t as[2] = {8, 9};
    char bs[2][4] = {"x", "y"};
    struct Case {
        const char* what;
        int32_t first, second;
    };
    // The first entry is a valid array of two, so the refusal must come from the second, which the
    // message numbers 1 because entries count from 0.
    const Case cases[] = {
        {"no element", 2, 0},
        {"a negative count", 2, -1},
        {"past any allocation", 2, INT32_MAX},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        SqldaPtr owner(sqldaAlloc2(2));
        struct sqlda* da = owner.get();
        da->sqld = 2;
        setEntry(da, 0, 496, 4, as);
        setEntry(da, 1, 460, 4, bs);
        da->sqlvar[0].sqlelems = test.first;
        da->sqlvar[1].sqlelems = test.second;
        EXPECT_EQ(exec(28, 1, {sqldaVar(da)}), sqlcodes::hostArrayMisuse) << message();
        EXPECT_NE(message().find("SQLDA entry 1 has sqlelems " + std::to_string(test.second)), std::string::npos)
            << message();
    }
    // Arrays mixed with a single value where a row is read.
    ASSERT_EQ(execText(27, 1, "select a, b from t"), 0) << message();
    EXPECT_EQ(exec(26, 1), 0) << message();
    SqldaPtr mixedOwner(sqldaAlloc2(2));
    struct sqlda* mixed = mixedOwner.get();
    char one[4] = "";
    mixed->sqld = 2;
    setEntry(mixed, 0, 496, 4, as);
    setEntry(mixed, 1, 460, 4, one);
    // Makes the first output an array of two while the second has room for a single text, so a
    // block of rows could not be stored in both.
    mixed->sqlvar[0].sqlelems = 2;
    EXPECT_EQ(exec(25, 1, {}, {sqldaVar(mixed)}), sqlcodes::hostArrayMisuse) << message();
    EXPECT_EQ(exec(20, 1), 0);
    ASSERT_EQ(commit(), 0);
    // Only the two rows from the start remain, so none of the refused inserts ran for the elements
    // they did have.
    EXPECT_EQ(scalar("select count(*) from t"), 2);
}
#endif

TEST(DynamicText, MarkersAreNumberedOutsideQuotesAndComments) {
    struct Case {
        const char* text;
        const char* expected;
    };
    // Only real markers advance the number: after '?' and "a?" the next one is still $1. A doubled
    // quote does not end the text, a comment ends at the line break, and in a quote that is never
    // closed everything to the end stays as it is.
    const Case cases[] = {
        {"select ? + ?", "select $1 + $2"},
        {"select '?', \"a?\", ?", "select '?', \"a?\", $1"},
        {"select 'it''s ?', ?", "select 'it''s ?', $1"},
        {"select ? -- what?\n, ?", "select $1 -- what?\n, $2"},
        {"select '?", "select '?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(markersNumbered(c.text), c.expected);
    }
}

}  // namespace
}  // namespace vantor::runtime::testing
