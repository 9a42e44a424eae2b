// The run-time against hand-written libpq on a PostgreSQL server: the same
// workload, once as the calls vprep generates for a precompiled program
// (sections of a stored package, run through the run-time), once written by
// hand with libpq prepared statements as a careful programmer would, side by
// side, with the ratio of each phase.
//
//   VANTOR_TEST_PG_URI=postgresql:///db?host=... runtime_postgres_bench [rows]
//
// Phases: inserts, single-row queries by key, updates by key (each in one
// transaction), and a scan through a cursor.  The cursor runs twice on the
// precompiled side: without blocking (one row per FETCH, as the hand-written
// loop) and with blocking ALL (rows in blocks).  Each phase is timed a few
// times in alternating order; the best time counts.
#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "db/db.h"
#include "db/package.h"
#include "runtime/include/sqlaprep.h"
#include "runtime/include/sqlenv.h"

namespace {

using Clock = std::chrono::steady_clock;

// Read by both sides of the benchmark as the loop limit and the expected row count. main sets it
// once from the argument, before the first phase; changing it later would make the counts disagree
// with the table.
int rows = 5000;
constexpr int rounds = 7;

// Ends the process at once with status 1, without closing a connection or dropping bench_t. The
// next start copes with that, since main drops a leftover table first.
[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "runtime_postgres_bench: %s\n", what.c_str());
    std::exit(1);
}

// ---- the precompiled side: what vprep writes for each statement ----

unsigned char programPlain[40], programBlocked[40];
// The one result area of the precompiled side: every sqlastrt gets its address, and check reads
// the code from it afterwards, so check has to follow its call before the next statement starts.
struct sqlca ca;

// Fills a 40-byte block without a terminator: "VP01" at 0, the name from 4, the token from 24,
// blanks between. For "BENCHB" the name takes bytes 4 to 9 and bytes 10 to 23 stay blank. A name
// may have at most 20 characters, or the token overwrites its end. The token has to equal
// package.token in main.
void programId(unsigned char* id, const char* name) {
    std::memset(id, ' ', 40);
    std::memcpy(id, "VP01", 4);
    std::memcpy(id + 4, name, std::strlen(name));
    std::memcpy(id + 24, "00000000000000b1", 16);
}

// Stops on negative codes alone. A positive code such as the 100 that ends the cursor loop passes,
// so callers that care about it test for it themselves.
void check(const char* what) {
    if (ca.sqlcode < 0) fail(std::string(what) + ": sqlcode " + std::to_string(ca.sqlcode));
}

// Runs section 1 once per row. Area 1 gets its three variables in the order of $1, $2 and $3 in
// the stored statement; row 7 sends 7, 14 and "row 7". The run-time is handed addresses, so k, v
// and s must stay alive until sqlacall has run.
void precompiledInserts(const unsigned char* program) {
    for (int32_t k = 1; k <= rows; ++k) {
        int32_t v = k * 2;
        // 40 characters of the varchar(40) column and the terminator; the same 41 stands in
        // sqlasetv and in the package's variable.
        char s[41];
        std::snprintf(s, sizeof s, "row %d", k);
        sqlastrt(program, nullptr, &ca);
        sqlaaloc(1, 3, 1, nullptr);
        sqlasetv(1, 0, 496, 4, &k, nullptr, nullptr);
        sqlasetv(1, 1, 496, 4, &v, nullptr, nullptr);
        sqlasetv(1, 2, 460, 41, s, nullptr, nullptr);
        // The second argument is the section number that main gives to add, the third the input
        // area and the fourth the output area, with 0 where the statement has none.
        sqlacall(24, 1, 1, 0, nullptr);
        sqlastop(nullptr);
        check("insert");
    }
    // One commit for all rows makes the phase a single transaction. It also releases the locks on
    // bench_t; without it the TRUNCATE before the next run, sent over the other connection, would
    // wait for them.
    sqlastrt(program, nullptr, &ca);
    sqlacall(21, 0, 0, 0, nullptr);
    sqlastop(nullptr);
    check("commit");
}

// Uses two areas: 2 carries the key in, 3 takes the columns v and s out. The order of the sqlasetv
// calls on area 3 has to follow the select list and query.outputs in main.
void precompiledQueries(const unsigned char* program) {
    int64_t sum = 0;
    for (int32_t k = 1; k <= rows; ++k) {
        int32_t v = 0;
        char s[41];
        sqlastrt(program, nullptr, &ca);
        sqlaaloc(2, 1, 2, nullptr);
        sqlasetv(2, 0, 496, 4, &k, nullptr, nullptr);
        sqlaaloc(3, 2, 2, nullptr);
        sqlasetv(3, 0, 496, 4, &v, nullptr, nullptr);
        sqlasetv(3, 1, 460, 41, s, nullptr, nullptr);
        sqlacall(24, 2, 2, 3, nullptr);
        sqlastop(nullptr);
        check("select");
        sum += v;
    }
    // A coarse check that rows came back. After the inserts v is 2k, so 5000 rows add up to
    // 25,005,000, far above the limit of 5000. The sum needs 64 bits, as from 46,341 rows on it no
    // longer fits in 32.
    if (sum < rows) fail("the queries found too little");
    sqlastrt(program, nullptr, &ca);
    sqlacall(21, 0, 0, 0, nullptr);
    sqlastop(nullptr);
}

// Adds 1 to v in every row through section 3. Repeated rounds keep raising v but leave the keys
// alone, which is why this phase needs no reset.
void precompiledUpdates(const unsigned char* program) {
    for (int32_t k = 1; k <= rows; ++k) {
        sqlastrt(program, nullptr, &ca);
        sqlaaloc(4, 1, 3, nullptr);
        sqlasetv(4, 0, 496, 4, &k, nullptr, nullptr);
        sqlacall(24, 3, 4, 0, nullptr);
        sqlastop(nullptr);
        check("update");
    }
    sqlastrt(program, nullptr, &ca);
    sqlacall(21, 0, 0, 0, nullptr);
    sqlastop(nullptr);
}

// Opens section 4, fetches until code 100 and compares the count with rows. The loop is the same
// for both program ids; whether rows travel singly or in blocks depends on the package the id
// names, not on this code.
void precompiledCursor(const unsigned char* program) {
    sqlastrt(program, nullptr, &ca);
    sqlacall(26, 4, 0, 0, nullptr);
    sqlastop(nullptr);
    check("open");
    int count = 0;
    while (true) {
        int32_t k = 0, v = 0;
        char s[41];
        sqlastrt(program, nullptr, &ca);
        sqlaaloc(5, 3, 4, nullptr);
        sqlasetv(5, 0, 496, 4, &k, nullptr, nullptr);
        sqlasetv(5, 1, 496, 4, &v, nullptr, nullptr);
        sqlasetv(5, 2, 460, 41, s, nullptr, nullptr);
        sqlacall(25, 4, 0, 5, nullptr);
        sqlastop(nullptr);
        // Tested before check, because 100 is not negative: check would let it pass and the loop
        // would count a row that was not delivered.
        if (ca.sqlcode == 100) break;
        check("fetch");
        ++count;
    }
    if (count != rows) fail("the cursor gave " + std::to_string(count) + " rows");
    sqlastrt(program, nullptr, &ca);
    // The section's last call and the commit share one sqlastrt and sqlastop pair. The commit ends
    // the cursor's transaction, so a later round can open section 4 afresh.
    sqlacall(20, 4, 0, 0, nullptr);
    sqlacall(21, 0, 0, 0, nullptr);
    sqlastop(nullptr);
}

// ---- the hand-written side ----

PGconn* conn = nullptr;

// Hands back the result it was given, so that calls can be nested. The caller still owns it and
// must clear it. A query without rows counts as success here, which handCursor relies on to see
// the end.
PGresult* checked(PGresult* result, const char* what) {
    ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
        fail(std::string(what) + ": " + PQresultErrorMessage(result));
    return result;
}

// For statements whose result is of no interest; the SQL text also serves as the label in the
// error message.
void simple(const char* sql) { PQclear(checked(PQexec(conn, sql), sql)); }

// Prepared statements belong to the session, so once on conn is enough for all rounds. bench_t
// must exist already, since the server resolves the table and the parameter types while preparing.
// TRUNCATE keeps the table, so the statements stay usable after a reset.
void handPrepare() {
    PQclear(checked(PQprepare(conn, "ins", "insert into bench_t values ($1, $2, $3)", 0, nullptr), "prepare"));
    PQclear(checked(PQprepare(conn, "sel", "select v, s from bench_t where k = $1", 0, nullptr), "prepare"));
    PQclear(checked(PQprepare(conn, "upd", "update bench_t set v = v + 1 where k = $1", 0, nullptr), "prepare"));
    PQclear(checked(PQprepare(conn, "step", "SAVEPOINT vantor_statement", 0, nullptr), "prepare"));
    PQclear(checked(PQprepare(conn, "base", "SAVEPOINT vantor_base", 0, nullptr), "prepare"));
    PQclear(checked(PQprepare(conn, "fold", "RELEASE SAVEPOINT vantor_base", 0, nullptr), "prepare"));
}

// A write that a failure must undo alone, as the run-time gives it: the
// statement and a savepoint after it in one round trip, the chain of
// savepoints folded every 32.
int chain = 0;

// Sends the write, its savepoint commands and a sync in one pipeline, then reads all the answers.
// It needs an open transaction that holds vantor_base, which beginGuarded provides; otherwise the
// first fold would fail.
void guardedWrite(const char* statement, int count, const char* const* values) {
    PQenterPipelineMode(conn);
    PQsendQueryPrepared(conn, statement, count, values, nullptr, nullptr, 0);
    // Calls 1 to 32 add a savepoint; call 33 releases vantor_base, which drops all savepoints set
    // after it too, sets a new base and starts again at 0. The new base protects the 33rd write as
    // well, so no write goes without a savepoint after it.
    if (++chain > 32) {
        PQsendQueryPrepared(conn, "fold", 0, nullptr, nullptr, nullptr, 0);
        PQsendQueryPrepared(conn, "base", 0, nullptr, nullptr, nullptr, 0);
        chain = 0;
    } else {
        PQsendQueryPrepared(conn, "step", 0, nullptr, nullptr, nullptr, 0);
    }
    PQpipelineSync(conn);
    // In a pipeline PQgetResult returns null after the results of each command, so null does not
    // mean the end here; the sync result does. An ordinary insert gives: result, null, result,
    // null, sync.
    for (bool synced = false; !synced;) {
        PGresult* result = PQgetResult(conn);
        if (result == nullptr) continue;
        ExecStatusType status = PQresultStatus(result);
        // The failing command reports this status ahead of the aborted ones behind it, so the
        // message printed is that of the real cause.
        if (status == PGRES_FATAL_ERROR) fail(PQresultErrorMessage(result));
        synced = status == PGRES_PIPELINE_SYNC;
        PQclear(result);
    }
    // Possible only once all results are read, and needed because PQexec, which simple uses for
    // the COMMIT, does not work in pipeline mode.
    PQexitPipelineMode(conn);
}

// COMMIT discards the savepoints of the previous transaction, but chain keeps its value: 5000
// writes leave it at 17. Setting it to 0 brings the counter back in step with the new base.
void beginGuarded() {
    simple("BEGIN");
    simple("SAVEPOINT vantor_base");
    chain = 0;
}

// Sends the same values as precompiledInserts, but as text, so no lengths or formats are passed.
// With guarded set, the loop runs on guardedWrite and the savepoints; both forms commit once at
// the end.
void handInserts(bool guarded) {
    guarded ? beginGuarded() : simple("BEGIN");
    for (int k = 1; k <= rows; ++k) {
        char key[16], value[16], s[41];
        std::snprintf(key, sizeof key, "%d", k);
        std::snprintf(value, sizeof value, "%d", k * 2);
        std::snprintf(s, sizeof s, "row %d", k);
        const char* values[] = {key, value, s};
        if (guarded)
            guardedWrite("ins", 3, values);
        else
            PQclear(checked(PQexecPrepared(conn, "ins", 3, values, nullptr, nullptr, 0), "insert"));
    }
    simple("COMMIT");
}

// Converts v and copies s into a local buffer, so that this side also delivers the values into
// program variables, as the precompiled one does.
void handQueries() {
    simple("BEGIN");
    int64_t sum = 0;
    for (int k = 1; k <= rows; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", k);
        const char* values[] = {key};
        PGresult* result = checked(PQexecPrepared(conn, "sel", 1, values, nullptr, nullptr, 0), "select");
        // A missing row adds nothing to the sum and is noticed, if at all, in the check after the
        // loop.
        if (PQntuples(result) == 1) {
            sum += std::atoi(PQgetvalue(result, 0, 0));
            char s[41];
            std::snprintf(s, sizeof s, "%s", PQgetvalue(result, 0, 1));
        }
        PQclear(result);
    }
    if (sum < rows) fail("the queries found too little");
    simple("COMMIT");
}

// The counterpart of precompiledUpdates: one key per statement, one commit for all, and v grows by
// 1 with each run.
void handUpdates(bool guarded) {
    guarded ? beginGuarded() : simple("BEGIN");
    for (int k = 1; k <= rows; ++k) {
        char key[16];
        std::snprintf(key, sizeof key, "%d", k);
        const char* values[] = {key};
        if (guarded)
            guardedWrite("upd", 1, values);
        else
            PQclear(checked(PQexecPrepared(conn, "upd", 1, values, nullptr, nullptr, 0), "update"));
    }
    simple("COMMIT");
}

// The cursor is declared without HOLD and so exists only inside the transaction opened here. Each
// FETCH is a round trip of its own, rows + 1 in all, as the last one finds nothing.
void handCursor() {
    simple("BEGIN");
    simple("DECLARE c1 NO SCROLL CURSOR FOR select k, v, s from bench_t order by k");
    int count = 0;
    while (true) {
        PGresult* result = checked(PQexec(conn, "FETCH NEXT FROM c1"), "fetch");
        // An empty result marks the end. It is cleared here because the break skips the PQclear
        // below.
        if (PQntuples(result) == 0) {
            PQclear(result);
            break;
        }
        int32_t k = std::atoi(PQgetvalue(result, 0, 0)), v = std::atoi(PQgetvalue(result, 0, 1));
        char s[41];
        std::snprintf(s, sizeof s, "%s", PQgetvalue(result, 0, 2));
        (void)k;
        (void)v;
        ++count;
        PQclear(result);
    }
    if (count != rows) fail("the cursor gave " + std::to_string(count) + " rows");
    simple("CLOSE c1");
    simple("COMMIT");
}

// ---- timing ----

double seconds(const std::function<void()>& work) {
    auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A phase: the precompiled program, the plain hand-written one, and for
// writes the hand-written one that undoes a failed statement alone, as the
// precompiled program does.
struct Phase {
    const char* name;
    // handGuarded and reset may be empty; main tests both before calling them.
    std::function<void()> precompiled, handWritten, handGuarded, reset;
};

}  // namespace

int main(int argc, char** argv) {
    // Text that is no number gives 0 from atoi and so becomes 1 row.
    if (argc > 1) rows = std::max(1, std::atoi(argv[1]));
    const char* uri = std::getenv("VANTOR_TEST_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        std::printf("runtime_postgres_bench: set VANTOR_TEST_PG_URI (eval \"$(scripts/pg-start)\") to run it\n");
        return 0;
    }
    // Has to come before the alias BENCH is resolved below and before sqlestrd connects by that
    // name.
    setenv("VANTOR_DB_BENCH", uri, 1);

    conn = PQconnectdb(uri);
    if (PQstatus(conn) != CONNECTION_OK) fail(PQerrorMessage(conn));
    simple("SET client_min_messages = warning");
    simple("DROP TABLE IF EXISTS bench_t");
    simple("CREATE TABLE bench_t (k integer PRIMARY KEY, v integer, s varchar(40))");
    handPrepare();

    // The package the precompiler would store for the program, once plain
    // and once precompiled with blocking ALL.
    auto setup = vantor::db::open(vantor::db::resolveAlias("BENCH"));
    if (!setup.ok()) fail(setup.error().message);
    // The name is the same for all; the variables are told apart by their position in inputs and
    // outputs.
    auto variable = [](uint16_t type, uint16_t length) {
        vantor::db::HostVariable v;
        v.name = "v";
        v.sqlType = type;
        v.length = length;
        return v;
    };
    vantor::db::Package package;
    package.token = "00000000000000b1";
    package.createdAt = "2026-01-01T00:00:00Z";
    // The reference points into package.sections, and the next add may move the vector's contents.
    // Finish filling one section before adding another, as is done with query and cursor.
    auto add = [&](uint16_t number, vantor::db::SectionKind kind, const char* sql) -> vantor::db::Section& {
        vantor::db::Section section;
        section.number = number;
        section.kind = kind;
        section.sql = sql;
        section.statement = sql;
        section.readOnly = kind == vantor::db::SectionKind::Query || kind == vantor::db::SectionKind::Cursor;
        package.sections.push_back(section);
        return package.sections.back();
    };
    // The numbers 1 to 4 given here are the ones the precompiled functions pass to sqlacall;
    // change both together.
    add(1, vantor::db::SectionKind::Modify, "insert into bench_t values ($1, $2, $3)").inputs = {
        variable(496, 4), variable(496, 4), variable(460, 41)};
    auto& query = add(2, vantor::db::SectionKind::Query, "select v, s from bench_t where k = $1");
    query.inputs = {variable(496, 4)};
    query.outputs = {variable(496, 4), variable(460, 41)};
    add(3, vantor::db::SectionKind::Modify, "update bench_t set v = v + 1 where k = $1").inputs = {variable(496, 4)};
    auto& cursor = add(4, vantor::db::SectionKind::Cursor, "select k, v, s from bench_t order by k");
    cursor.cursorName = "C1";
    cursor.outputs = {variable(496, 4), variable(496, 4), variable(460, 41)};
    // Stores the same four sections under two names that differ in the blocking option, so the two
    // cursor phases differ in nothing else.
    for (auto [name, blocking] : {std::pair{"BENCH", 2u}, std::pair{"BENCHB", 1u}}) {
        package.programName = name;
        package.options.blocking = blocking;
        if (auto stored = vantor::db::storePackage(**setup, package); !stored.ok()) fail(stored.error().message);
    }
    setup->reset();
    programId(programPlain, "BENCH");
    programId(programBlocked, "BENCHB");
    // The run-time works on its own connection beside conn. Each side therefore sees the other's
    // rows only after a commit.
    sqlestrd(reinterpret_cast<const unsigned char*>("BENCH"), 'S', &ca);
    check("connect");

    auto empty = [] { simple("TRUNCATE bench_t"); };
    // The order matters: the last insert run leaves the table full, and the select, update and
    // cursor phases read those rows.
    const Phase phases[] = {
        {"insert", [] { precompiledInserts(programPlain); }, [] { handInserts(false); }, [] { handInserts(true); },
         empty},
        {"select", [] { precompiledQueries(programPlain); }, handQueries, nullptr, nullptr},
        {"update", [] { precompiledUpdates(programPlain); }, [] { handUpdates(false); }, [] { handUpdates(true); },
         nullptr},
        {"cursor", [] { precompiledCursor(programPlain); }, handCursor, nullptr, nullptr},
        {"cursor, blocking", [] { precompiledCursor(programBlocked); }, handCursor, nullptr, nullptr},
    };

    std::printf("PostgreSQL, %d rows per phase, best of %d runs, seconds\n", rows, rounds);
    std::printf("(libpq+sp: hand-written with a savepoint after each write, so that a failed\n"
                " statement undoes only itself, as in the precompiled program)\n");
    std::printf("%-17s %11s %9s %9s %7s %10s\n", "phase", "precompiled", "libpq", "libpq+sp", "ratio", "ratio(sp)");
    for (const Phase& phase : phases) {
        // Larger than a run can plausibly take, so the first measured time replaces it. A side
        // that a phase lacks keeps it, and the table prints a dash there.
        double best[3] = {1e9, 1e9, 1e9};
        const std::function<void()>* sides[3] = {&phase.precompiled, &phase.handWritten, &phase.handGuarded};
        for (int round = 0; round < rounds; ++round) {
            // The sides take turns going first, so that none is always the
            // one that meets a cold cache or a busy machine.
            for (int turn = 0; turn < 3; ++turn) {
                // Round 0 runs the sides 0, 1, 2, round 1 runs 1, 2, 0 and round 2 runs 2, 0, 1.
                int side = (round + turn) % 3;
                if (!*sides[side]) continue;
                // The inserts need an empty table.
                if (phase.reset) phase.reset();
                // The clock runs inside seconds, so the reset before it is not counted.
                best[side] = std::min(best[side], seconds(*sides[side]));
            }
        }
        if (phase.handGuarded)
            std::printf("%-17s %11.4f %9.4f %9.4f %7.3f %10.3f\n", phase.name, best[0], best[1], best[2],
                        best[0] / best[1], best[0] / best[2]);
        else
            std::printf("%-17s %11.4f %9.4f %9s %7.3f %10s\n", phase.name, best[0], best[1], "-", best[0] / best[1],
                        "-");
    }
    sqlestpd(&ca);
    simple("DROP TABLE bench_t");
    PQfinish(conn);
    return 0;
}
