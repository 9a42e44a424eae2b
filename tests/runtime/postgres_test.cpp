// The run-time on PostgreSQL, where it differs from an embedded database:
// wider server types into narrower host variables, the package's isolation
// and blocking options reaching the server, a connection lost under a
// running program, a database without the program's package, and the
// statements only a server's sessions have (session settings, transaction
// modes, two-phase commit, COPY to the program's output).
#include "runtime_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "interface/code_table.h"

namespace vantor::runtime::testing {
namespace {

using PostgresRuntimeTest = RuntimeTest;

// Whoever can write the package tables can change what programs run: a
// package whose tables others than their owner may write is refused.
TEST_F(PostgresRuntimeTest, PackageTablesThatOthersMayWriteAreRefused) {
    run("create table t(a integer)");
    package.sections = {section(1, db::SectionKind::Modify, "insert into t values (1)")};
    store();
    EXPECT_EQ(scalar("select count(*) from information_schema.role_table_grants where table_schema = 'vantor'"
                     " and grantee = 'PUBLIC' and privilege_type in ('INSERT', 'UPDATE', 'DELETE')"),
              0);
    for (const char* grant : {"grant update on vantor.sections to public", "grant insert on vantor.packages to public",
                              "grant truncate on vantor.sections to public"}) {
        SCOPED_TRACE(grant);
        run(grant);
        ASSERT_EQ(connect(), 0) << message();
        EXPECT_EQ(exec(24, 1), sqlcodes::packageNotProtected);
        EXPECT_NE(message().find("package tables may be written"), std::string::npos) << message();
        disconnect();
        run("revoke all on vantor.sections, vantor.packages from public");
    }
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), 0) << message();
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 1);
}

TEST_F(PostgresRuntimeTest, NarrowHostVariablesTakeWhatFitsAndRefuseWhatDoesNot) {
    run("create table t(i integer, b bigint, d decimal(9,2), c char(6))");
    run("insert into t values (70000, 5000000000, 1234.5, 'ab')");
    struct Case {
        const char* expression;
        Var (*var)(void*);
        int code;
    };
    static int32_t int32;
    static int16_t int16;
    static double real;
    static char text[8];
    const Case cases[] = {
        {"count(*)", [](void*) { return intVar(int32); }, 0},       // bigint on this server
        {"count(*)", [](void*) { return shortVar(int16); }, 0},
        {"i", [](void*) { return shortVar(int16); }, sqlcodes::valueOutOfRange},
        {"b", [](void*) { return intVar(int32); }, sqlcodes::valueOutOfRange},
        {"b / 1000", [](void*) { return intVar(int32); }, 0},
        {"d", [](void*) { return doubleVar(real); }, 0},
        {"c", [](void*) { return charVar(text, 8); }, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].expression);
        package.sections = {section(1, db::SectionKind::Query, std::string("select ") + cases[i].expression + " from t",
                                    0, 1)};
        store();
        ASSERT_EQ(connect(), 0);
        EXPECT_EQ(exec(24, 1, {}, {cases[i].var(nullptr)}), cases[i].code) << message();
        disconnect();
    }
    EXPECT_EQ(int32, 5000000);
    EXPECT_EQ(int16, 1);
    EXPECT_EQ(real, 1234.5);
    EXPECT_STREQ(text, "ab    ");  // CHAR(6) comes blank padded from the server
}

// CALL: IN values go, INOUT values come back into the same host variables,
// and the procedure's changes stay in the program's transaction.
TEST_F(PostgresRuntimeTest, CallPassesInAndBringsBackInout) {
    run("create table t(k integer, v integer)");
    run("create procedure bump(k integer, inout total integer, inout note text) language plpgsql as $$ "
        "begin insert into t values (k, total); total := total + k; note := null; end $$");
    run("create procedure log_only(k integer) language sql as $$ insert into t values (k, 0) $$");
    db::Section bump = section(1, db::SectionKind::Call, "CALL bump($1, $2, $3)", 3, 2);
    bump.inputs[2] = hostVariable(460, 10, true);
    bump.outputs[1] = hostVariable(460, 10, true);
    package.sections = {bump, section(2, db::SectionKind::Call, "CALL log_only($1)", 1)};
    store();
    ASSERT_EQ(connect(), 0);
    int32_t k = 5, total = 10;
    char note[10] = "x";
    int16_t noteNull = 0;
    ASSERT_EQ(exec(24, 1, {intVar(k), intVar(total), charVar(note, 10, &noteNull)},
                   {intVar(total), charVar(note, 10, &noteNull)}),
              0)
        << message();
    EXPECT_EQ(total, 15);
    EXPECT_EQ(noteNull, -1);
    ASSERT_EQ(exec(24, 2, {intVar(k)}), 0) << message();
    ASSERT_EQ(rollback(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 0);
    ASSERT_EQ(exec(24, 2, {intVar(k)}), 0) << message();
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 1);
}

// The server types a parameter from the statement: a text bound where it
// takes a number must be one, and a double reaches NUMERIC as its
// shortest exact text.
TEST_F(PostgresRuntimeTest, TextsMeetingNumericParametersAreChecked) {
    run("create table n(d numeric(31,2), i integer)");
    package.sections = {section(1, db::SectionKind::Modify, "insert into n(d) values ($1)", 1),
                        section(2, db::SectionKind::Modify, "insert into n(i) values ($1)", 1),
                        section(3, db::SectionKind::Modify, "insert into n(d) values ($1)", 1)};
    package.sections[0].inputs[0] = hostVariable(460, 40);
    package.sections[1].inputs[0] = hostVariable(460, 40);
    package.sections[2].inputs[0] = hostVariable(480, 8);
    store();
    ASSERT_EQ(connect(), 0);
    struct Case {
        int section;
        const char* text;
        int code;
        const char* sqlstate;
    };
    const Case cases[] = {
        {1, "12345678901234567890123456789.01", 0, "00000"},
        {1, " -1.5e3 ", 0, "00000"},
        {1, "12x", sqlcodes::typeMismatch, "22018"},
        {1, "", sqlcodes::typeMismatch, "22018"},
        {2, "42", 0, "00000"},
        {2, "4.5", sqlcodes::typeMismatch, "22018"},  // an integer parameter takes whole numbers
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        char text[40] = {};
        std::strcpy(text, c.text);
        EXPECT_EQ(exec(24, c.section, {charVar(text, 40)}), c.code) << message();
        EXPECT_EQ(std::string(ca.sqlstate, 5), c.sqlstate);
    }
    double amount = 12345678901234.56;
    EXPECT_EQ(exec(24, 3, {doubleVar(amount)}), 0) << message();
    ASSERT_EQ(commit(), 0);
    disconnect();
    EXPECT_EQ(text("select string_agg(d::text, ',' order by d) from n"),
              "-1500.00,12345678901234.56,12345678901234567890123456789.01");
}

TEST_F(PostgresRuntimeTest, IsolationAndBlockingComeFromThePackage) {
    run("create table t(k integer); insert into t select generate_series(1, 200); create sequence seen");
    struct Case {
        uint32_t isolation, blocking;
        const char* level;
        int64_t computedAfterOneFetch;
    };
    const Case cases[] = {
        {1, 1, "serializable", 64},      // RR, blocking ALL
        {2, 0, "read committed", 64},    // CS, blocking UNAMBIG
        {0, 2, "read committed", 1},     // no blocking: one row per FETCH
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        run("select setval('seen', 1, false)");
        package.options.isolation = c.isolation;
        package.options.blocking = c.blocking;
        package.sections = {
            section(1, db::SectionKind::Query, "select current_setting('transaction_isolation')", 0, 0),
            cursorSection(2, "C1", "select k, nextval('seen') from t order by k"),
        };
        package.sections[0].outputs = {hostVariable(460, 20)};
        store();
        ASSERT_EQ(connect(), 0);
        char level[20] = {};
        ASSERT_EQ(exec(24, 1, {}, {charVar(level, 20)}), 0) << message();
        EXPECT_STREQ(level, c.level);
        int32_t k = 0, n = 0;
        ASSERT_EQ(exec(26, 2), 0) << message();
        ASSERT_EQ(exec(25, 2, {}, {intVar(k), intVar(n)}), 0) << message();
        EXPECT_EQ(scalar("select last_value from seen"), c.computedAfterOneFetch);
        int rows = 1;
        while (exec(25, 2, {}, {intVar(k), intVar(n)}) == 0) ++rows;
        EXPECT_EQ(ca.sqlcode, sqlcodes::notFound);
        EXPECT_EQ(rows, 200);
        EXPECT_EQ(exec(20, 2), 0);
        EXPECT_EQ(commit(), 0);
        disconnect();
    }
}

// A cursor the services marked as blocking fetches in blocks without a K
// option, and gives the rows and the sqlca that one row per FETCH gives.
TEST_F(PostgresRuntimeTest, ACursorMarkedAsBlockingFetchesInBlocksAndGivesTheSameRows) {
    run("create table t(k integer, v text); insert into t select g, 'row ' || g from generate_series(1, 150) g;"
        " update t set v = null where k % 7 = 0; create sequence seen");
    std::string rows[2];
    for (bool blocks : {false, true}) {
        SCOPED_TRACE(blocks ? "blocks" : "one row per FETCH");
        run("select setval('seen', 1, false)");
        package.options.blocking = 2;
        package.sections = {cursorSection(1, "C1", "select k, v, nextval('seen') from t order by k")};
        package.sections[0].blocks = blocks;
        store();
        ASSERT_EQ(connect(), 0);
        ASSERT_EQ(exec(26, 1), 0) << message();
        int32_t k = 0, n = 0;
        char v[12];
        int16_t vNull = 0;
        std::string& seen = rows[blocks];
        auto fetch = [&] {
            const int code = exec(25, 1, {}, {intVar(k), charVar(v, sizeof v, &vNull), intVar(n)});
            seen += std::to_string(code) + " " + std::string(ca.sqlstate, 5) + " " + std::to_string(ca.sqlerrd[2]);
            if (code == 0) seen += " " + std::to_string(k) + " " + (vNull < 0 ? "null" : v) + " " + std::to_string(n);
            seen += "\n";
            return code;
        };
        ASSERT_EQ(fetch(), 0) << message();
        EXPECT_EQ(scalar("select last_value from seen"), blocks ? 64 : 1);
        while (fetch() == 0) {
        }
        EXPECT_EQ(ca.sqlcode, sqlcodes::notFound);
        EXPECT_EQ(exec(25, 1, {}, {intVar(k), charVar(v, sizeof v, &vNull), intVar(n)}), sqlcodes::notFound);
        EXPECT_EQ(exec(20, 1), 0);
        EXPECT_EQ(commit(), 0);
        disconnect();
    }
    EXPECT_EQ(std::count(rows[1].begin(), rows[1].end(), '\n'), 151);
    EXPECT_EQ(rows[0], rows[1]);
}

TEST_F(PostgresRuntimeTest, ALostConnectionSaysWhyAndConnectToConnectsAnew) {
    run("create table t(a integer)");
    package.sections = {
        section(1, db::SectionKind::Query, "select pg_backend_pid()", 0, 1),
        section(2, db::SectionKind::Modify, "insert into t values (1)"),
    };
    store();
    ASSERT_EQ(connect(), 0);
    int32_t pid = 0;
    ASSERT_EQ(exec(24, 1, {}, {intVar(pid)}), 0) << message();
    run("select pg_terminate_backend(" + std::to_string(pid) + ")");

    EXPECT_EQ(exec(24, 2), sqlcodes::connectionLost);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "08006");
    // The server's reason fills the start of the message, not the client
    // library's guesses.
    EXPECT_EQ(message().rfind("57P01 terminating connection due to administrator command", 0), 0u) << message();
    EXPECT_EQ(exec(24, 2), sqlcodes::connectionLost);
    EXPECT_EQ(message().rfind("57P01 terminating", 0), 0u) << message();
    // The broken transaction's COMMIT never went out: its work is surely
    // lost, no in-doubt case.
    EXPECT_EQ(commit(), sqlcodes::connectionLost);

    ASSERT_EQ(connect(), 0) << message();
    int32_t newPid = 0;
    ASSERT_EQ(exec(24, 1, {}, {intVar(newPid)}), 0) << message();
    EXPECT_NE(newPid, pid);
    EXPECT_EQ(exec(24, 2), 0) << message();
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 1);
}

TEST_F(PostgresRuntimeTest, ATransactionsEndThatGoesUnansweredIsInDoubt) {
    // A deferred trigger ends the session while the server commits: the
    // program cannot tell whether the commit got through.
    run("create table t(a integer);"
        "create function drop_me() returns trigger language plpgsql as "
        "$$ begin perform pg_terminate_backend(pg_backend_pid()); return null; end $$;"
        "create constraint trigger at_commit after insert on t deferrable initially deferred "
        "for each row execute function drop_me()");
    package.sections = {section(1, db::SectionKind::Modify, "insert into t values (1)")};
    store();
    ASSERT_EQ(connect(), 0);
    ASSERT_EQ(exec(24, 1), 0) << message();
    EXPECT_EQ(commit(), sqlcodes::outcomeUnknown) << message();
    EXPECT_EQ(std::string(ca.sqlstate, 5), "08007");
    // What the program must do leads, in the 70 bytes sqlerrmc holds; the
    // server's reason follows in the full text.
    EXPECT_EQ(message().rfind("COMMIT in doubt: check the data before doing its work again", 0), 0u) << message();
    char whole[1024];
    ASSERT_GT(sqlaintp(whole, sizeof whole, 0, &ca), 0);
    EXPECT_NE(std::string(whole).find("COMMIT went unanswered"), std::string::npos) << whole;
    EXPECT_NE(std::string(whole).find("57P01 terminating"), std::string::npos) << whole;
    // A program that goes on connects anew.
    ASSERT_EQ(connect(), 0) << message();
    EXPECT_EQ(commit(), 0);
}

TEST_F(PostgresRuntimeTest, ATransactionSendsNothingBeforeItsBegin) {
    // Behind a transaction pooler whatever goes before BEGIN may reach
    // another server connection than the transaction.
    package.sections = {
        section(1, db::SectionKind::Query, "select 1", 0, 1),
        // The sections prepared before this transaction began, without
        // the backend's own savepoint statement.
        section(2, db::SectionKind::Query,
                "select count(*) from pg_prepared_statements where prepare_time < now()"
                " and name not like 'vantor_savepoint_%'",
                0, 1),
    };
    store();
    ASSERT_EQ(connect(), 0);
    int32_t one = 0, early = -1;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(exec(24, 1, {}, {intVar(one)}), 0) << message();
        ASSERT_EQ(exec(24, 2, {}, {intVar(early)}), 0) << message();
        EXPECT_EQ(early, round == 0 ? 0 : 2);  // the second transaction runs what the first one prepared
        ASSERT_EQ(commit(), 0);
    }
}

TEST_F(PostgresRuntimeTest, AMissingDatabaseIsNamedWithoutTheSecretsOfItsUri) {
    const std::string uri =
        vantor::testing::withDatabase(server->uri(), server->name() + "_none") + "&password=secret";
    setenv("VANTOR_DB_SAMPLE", uri.c_str(), 1);
    EXPECT_EQ(connect(), sqlcodes::databaseNotFound);
    EXPECT_EQ(message().find("secret"), std::string::npos) << message();
    EXPECT_NE(message().find("VANTOR_DB_SAMPLE"), std::string::npos) << message();
}

TEST_F(PostgresRuntimeTest, ADatabaseWithoutThePackageSaysSo) {
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), sqlcodes::packageMissing);
    package.sections = {section(1, db::SectionKind::Modify, "select 1")};
    store();
    setProgram("PROG", "fedcba9876543210");
    disconnect();
    ASSERT_EQ(connect(), 0);
    EXPECT_EQ(exec(24, 1), sqlcodes::packageOutOfDate);
}

// SET from a host variable binds the value (set_config on this server):
// an int or a text, a value the server refuses at run time with its words,
// and a setting that stays set when a later statement of the transaction
// fails and is undone.  SHOW reads it as SELECT INTO, cut with the
// truncation warning into a variable too small.
TEST_F(PostgresRuntimeTest, SettingsFromHostVariablesAndShowIntoThem) {
    run("create table t(k integer primary key); insert into t values (1)");
    db::Section fromInt = section(1, db::SectionKind::Setting,
                                  "SELECT set_config('statement_timeout', CAST($1 AS text), false)", 1);
    db::Section fromText = section(2, db::SectionKind::Setting,
                                   "SELECT set_config('statement_timeout', CAST($1 AS text), false)", 1);
    fromText.inputs[0] = hostVariable(460, 20);
    db::Section show = section(3, db::SectionKind::Query, "SHOW statement_timeout", 0, 1);
    show.outputs[0] = hostVariable(460, 20, true);
    package.sections = {fromInt, fromText, show, section(4, db::SectionKind::Modify, "insert into t values (1)"),
                        section(5, db::SectionKind::Setting, "SET search_path TO pg_catalog, public")};
    for (db::Section& each : package.sections) each.readOnly = false;
    store();
    ASSERT_EQ(connect(), 0);
    int32_t ms = 1234;
    ASSERT_EQ(exec(24, 1, {intVar(ms)}), 0) << message();
    // Undone alone: the SET before it stays.
    EXPECT_EQ(exec(24, 4), sqlcodes::constraintViolation);
    char value[20] = {};
    int16_t valueInd = -7;
    ASSERT_EQ(exec(24, 3, {}, {charVar(value, 20, &valueInd)}), 0) << message();
    EXPECT_STREQ(value, "1234ms");
    EXPECT_EQ(valueInd, 0);
    char tiny[3] = {};
    ASSERT_EQ(exec(24, 3, {}, {charVar(tiny, 3, &valueInd)}), 0) << message();
    EXPECT_STREQ(tiny, "12");
    EXPECT_EQ(valueInd, 6);
    EXPECT_EQ(ca.sqlwarn[1], 'W');
    char given[20] = "abc";
    EXPECT_EQ(exec(24, 2, {charVar(given, 20)}), sqlcodes::otherDatabaseError);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "22023");
    EXPECT_NE(message().find("statement_timeout"), std::string::npos) << message();
    std::strcpy(given, "2s");
    ASSERT_EQ(exec(24, 2, {charVar(given, 20)}), 0) << message();
    ASSERT_EQ(exec(24, 5), 0) << message();
    ASSERT_EQ(commit(), 0);
    ASSERT_EQ(exec(24, 3, {}, {charVar(value, 20, &valueInd)}), 0) << message();
    EXPECT_STREQ(value, "2s");
    // A ROLLBACK undoes a SET, as the server has it.
    ms = 99;
    ASSERT_EQ(exec(24, 1, {intVar(ms)}), 0) << message();
    ASSERT_EQ(rollback(), 0);
    ASSERT_EQ(exec(24, 3, {}, {charVar(value, 20, &valueInd)}), 0) << message();
    EXPECT_STREQ(value, "2s");
    EXPECT_EQ(commit(), 0);
}

// SET TRANSACTION gives the next transaction its modes, whenever it is
// said, and over the package's /I; SET SESSION CHARACTERISTICS gives every
// later one theirs, the next transaction's modes winning over them.
TEST_F(PostgresRuntimeTest, TransactionModesTakeEffectForTheTransactionsToCome) {
    run("create table t(k integer)");
    package.options.isolation = 2;  // CS: READ COMMITTED
    db::Section isolation = section(1, db::SectionKind::Query, "SHOW transaction_isolation", 0, 1);
    isolation.outputs[0] = hostVariable(460, 20);
    db::Section readOnly = section(2, db::SectionKind::Query, "SHOW transaction_read_only", 0, 1);
    readOnly.outputs[0] = hostVariable(460, 20);
    db::Section next = section(3, db::SectionKind::TransactionModes, "ISOLATION LEVEL SERIALIZABLE, READ ONLY");
    db::Section later = section(4, db::SectionKind::TransactionModes, "ISOLATION LEVEL REPEATABLE READ");
    later.cursorName = "SESSION";
    package.sections = {isolation, readOnly, next, later, section(5, db::SectionKind::Modify, "insert into t values (1)")};
    package.sections[4].readOnly = false;
    store();
    ASSERT_EQ(connect(), 0);
    char level[20] = {}, only[20] = {};
    auto levelNow = [&] {
        EXPECT_EQ(exec(24, 1, {}, {charVar(level, 20)}), 0) << message();
        return std::string(level);
    };
    EXPECT_EQ(levelNow(), "read committed");
    // Said inside a transaction: for the one after it.
    ASSERT_EQ(exec(24, 3), 0) << message();
    EXPECT_EQ(levelNow(), "read committed");
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(levelNow(), "serializable");
    ASSERT_EQ(exec(24, 2, {}, {charVar(only, 20)}), 0) << message();
    EXPECT_STREQ(only, "on");
    EXPECT_EQ(exec(24, 5), sqlcodes::otherDatabaseError);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "25006");
    ASSERT_EQ(rollback(), 0);
    EXPECT_EQ(levelNow(), "read committed");
    ASSERT_EQ(commit(), 0);
    ASSERT_EQ(exec(24, 4), 0) << message();
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(levelNow(), "repeatable read");
        ASSERT_EQ(commit(), 0);
    }
    ASSERT_EQ(exec(24, 3), 0) << message();
    EXPECT_EQ(levelNow(), "serializable");
    ASSERT_EQ(commit(), 0);
    EXPECT_EQ(levelNow(), "repeatable read");
    EXPECT_EQ(exec(24, 5), 0) << message();
    EXPECT_EQ(commit(), 0);
}

// PREPARE TRANSACTION ends the program's transaction, whose work another
// session sees once COMMIT PREPARED ran; ROLLBACK PREPARED undoes it.  An
// identifier no prepared transaction has, and COMMIT PREPARED inside a
// transaction, are refused with the server's SQLSTATE, and the transaction
// goes on.
TEST_F(PostgresRuntimeTest, TwoPhaseCommit) {
    run("create table t(k integer)");
    // Prepared transactions are the server's, not the database's: the
    // identifier is this test's own.
    const std::string id = "vantor_test_" + std::to_string(getpid());
    auto twoPhase = [&](uint16_t number, const char* words) {
        db::Section s = section(number, db::SectionKind::TwoPhase, std::string(words) + " '" + id + "'");
        s.cursorName = id;
        s.readOnly = false;
        return s;
    };
    db::Section unknown = twoPhase(4, "COMMIT PREPARED");
    unknown.cursorName = id + "_none";
    package.sections = {twoPhase(1, "PREPARE TRANSACTION"), twoPhase(2, "COMMIT PREPARED"),
                        twoPhase(3, "ROLLBACK PREPARED"), unknown,
                        section(5, db::SectionKind::Modify, "insert into t values (1)")};
    package.sections[4].readOnly = false;
    store();
    ASSERT_EQ(connect(), 0);
    ASSERT_EQ(exec(24, 5), 0) << message();
    ASSERT_EQ(exec(60, 1), 0) << message();
    EXPECT_EQ(scalar("select count(*) from t"), 0);
    EXPECT_EQ(scalar("select count(*) from pg_prepared_xacts where gid = '" + id + "'"), 1);
    ASSERT_EQ(exec(61, 2), 0) << message();
    EXPECT_EQ(scalar("select count(*) from t"), 1);
    ASSERT_EQ(exec(24, 5), 0) << message();
    ASSERT_EQ(exec(60, 1), 0) << message();
    ASSERT_EQ(exec(62, 3), 0) << message();
    EXPECT_EQ(scalar("select count(*) from t"), 1);
    EXPECT_EQ(exec(61, 4), sqlcodes::otherDatabaseError);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "42704");
    ASSERT_EQ(exec(24, 5), 0) << message();
    EXPECT_EQ(exec(61, 2), sqlcodes::otherDatabaseError);
    EXPECT_EQ(std::string(ca.sqlstate, 5), "25001");
    ASSERT_EQ(commit(), 0) << message();
    EXPECT_EQ(scalar("select count(*) from t"), 2);
    EXPECT_EQ(scalar("select count(*) from pg_prepared_xacts where gid = '" + id + "'"), 0);
}

// COPY ... TO STDOUT writes the rows to the program's standard output as
// the server sends them, with sqlcode 0 and the rows in sqlerrd[2]; an
// option the server refuses is its error, and the transaction goes on.
TEST_F(PostgresRuntimeTest, CopyWritesTheRowsToStandardOutput) {
    run("create table t(k integer, v text); insert into t values (1, 'a'), (2, null), (3, 'c c')");
    package.sections = {section(1, db::SectionKind::CopyOut, "COPY (select k, v from t order by k) TO STDOUT"),
                        section(2, db::SectionKind::CopyOut, "COPY t (k) TO STDOUT WITH (FORMAT csv, HEADER)"),
                        section(3, db::SectionKind::CopyOut, "COPY t TO STDOUT WITH (FORMAT nonsense)"),
                        section(4, db::SectionKind::Modify, "insert into t values (4, 'd')")};
    store();
    ASSERT_EQ(connect(), 0);
    std::fflush(stdout);
    FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    const int saved = dup(STDOUT_FILENO);
    dup2(fileno(captured), STDOUT_FILENO);
    const int first = exec(63, 1);
    const int32_t rows = ca.sqlerrd[2];
    const int second = exec(63, 2);
    const int refused = exec(63, 3);
    const std::string refusal = message();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::rewind(captured);
    std::string printed;
    for (int c; (c = std::fgetc(captured)) != EOF;) printed += char(c);
    std::fclose(captured);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(printed, "1\ta\n2\t\\N\n3\tc c\nk\n1\n2\n3\n");
    EXPECT_EQ(refused, sqlcodes::otherDatabaseError);
    EXPECT_NE(refusal.find("nonsense"), std::string::npos) << refusal;
    EXPECT_EQ(exec(24, 4), 0) << message();
    EXPECT_EQ(commit(), 0);
    EXPECT_EQ(scalar("select count(*) from t"), 4);
}

}  // namespace
}  // namespace vantor::runtime::testing
