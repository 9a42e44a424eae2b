// bench_runtime_postgres: the run-time benchmark's workload on a PostgreSQL
// server.  The precompiled side is the same generated program as in
// bench_runtime, its package (made by vprep against the SQLite schema)
// copied into the server's database; the hand-written side uses libpq
// prepared statements.  The cursor phase runs twice on the precompiled
// side: as precompiled (no blocking: one row per FETCH, like the
// hand-written loop), and with the package's blocking option set to ALL,
// which is all /K=ALL changes in a package.
//   VANTOR_TEST_PG_URI=postgresql:///db?host=... bench_runtime_postgres [--rows N] [--reps R] [--prepare MODE]
//       [--rollback MODE]
// --prepare runs the precompiled side with vantor_prepare=MODE (named, the
// default, or unnamed), --rollback with vantor_rollback=MODE (statement,
// the default, or transaction).
//   bench_runtime_postgres --cursor-rows N [--reps R]
// times only the cursor over N rows (filled on the server): precompiled
// without blocking (/K=NO, as this program, which writes its table, runs
// without a K option) and with it (/K=ALL), and hand-written libpq with
// one FETCH per row; whole seconds for the cursor, best of R.
// Each phase's best time over R repetitions counts; the sides take turns
// going first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db/db.h"
#include "db/package.h"
#include "bench_run.h"
#include "bench_server.h"
#include "workload.h"

extern "C" int handInsertGuarded(int rows);
extern "C" int handInsertEach(int rows);
extern "C" int precompiledInsertEach(int rows);

// The cursor phase with the package's blocking set to ALL, the inserts on
// a connection without statement rollback, and the lookup that warms a new
// connection, under names of their own so that callgrind counts them apart
// from the phases they repeat.
extern "C" __attribute__((noinline)) int precompiledFetchBlocked(long long* checksum) {
    return precompiledFetch(checksum);
}
extern "C" __attribute__((noinline)) int precompiledInsertUnguarded(int rows) { return precompiledInsert(rows); }
extern "C" __attribute__((noinline)) int precompiledWarmUp(long long* checksum) { return precompiledSelect(1, checksum); }

namespace {

namespace db = vantor::db;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_runtime_postgres: %s\n", what.c_str());
    std::exit(1);
}

// The program's package from the SQLite database the build precompiled
// against, with the blocking option given.
void storeProgram(db::Connection& server, uint32_t blocking) {
    auto built = db::open(db::Target{"BUILT", db::Backend::Sqlite, BENCH_DATABASE});
    if (!built) fail(built.error().message);
    auto packages = db::loadAllPackages(**built);
    if (!packages || packages->size() != 1) fail("the built database holds no single package");
    db::Package package = packages->front();
    package.options.blocking = blocking;
    if (db::Status stored = db::storePackage(server, package); !stored) fail(stored.error().message);
}

void makeTable(db::Connection& server) {
    if (!makeBenchTable(server)) fail("cannot make the table t");
}

void fresh(db::Connection& server) {
    if (!emptyBenchTable(server)) fail("cannot empty the table t");
}

struct Phase {
    const char* name;
    // Best nanoseconds per statement; for inserts also the hand-written
    // side with savepoints and the precompiled side without them.
    double precompiled = 1e300, hand = 1e300, guarded = 1e300, unguarded = 1e300;
    long long precompiledSum = 0, handSum = 0;
};

void best(double& slot, double value) { slot = std::min(slot, value); }

// Connects the precompiled side and has its new server process read the
// table once (a lookup that finds nothing), as the hand-written side's
// long-lived one has: the first statements of a server process load the
// table's catalog entries, which is no cost of a statement.
void connectWarm() {
    if (precompiledConnect("BENCH") != 0) fail("the precompiled side cannot connect");
    long long ignored = 0;
    (void)precompiledWarmUp(&ignored);
}

// The cursor alone over `rows` rows made on the server.
int cursorOnly(db::Connection& server, int rows, int reps) {
    if (!server.execute("INSERT INTO t SELECT g, 'name ' || lpad((g % 1000)::text, 3, '0'), g % 100, g * 0.25 "
                        "FROM generate_series(1, " + std::to_string(rows) + ") g") ||
        !server.execute("ANALYZE t"))
        fail("cannot fill the table t");
    double unblocked = 1e300, blocked = 1e300, hand = 1e300;
    long long sums[3] = {0, 0, 0};
    for (int rep = 0; rep < reps; ++rep) {
        for (uint32_t blocking : {2u, 1u}) {
            storeProgram(server, blocking);
            connectWarm();
            long long& sum = sums[blocking == 2 ? 0 : 1];
            sum = 0;
            best(blocking == 2 ? unblocked : blocked,
                 timed([&] { return blocking == 2 ? precompiledFetch(&sum) : precompiledFetchBlocked(&sum); }, 1) / 1e9);
            precompiledDisconnect();
        }
        sums[2] = 0;
        best(hand, timed([&] { return handFetch(&sums[2]); }, 1) / 1e9);
    }
    std::printf("a cursor over %d rows, PostgreSQL, best of %d: seconds for the whole cursor\n", rows, reps);
    std::printf("%-34s %10.2f\n", "precompiled, no blocking (/K=NO)", unblocked);
    std::printf("%-34s %10.2f\n", "precompiled, blocking (/K=ALL)", blocked);
    std::printf("%-34s %10.2f\n", "hand-written libpq, FETCH per row", hand);
    std::printf("%-34s %10.2f %10.2f\n", "ratio to hand-written", unblocked / hand, blocked / hand);
    if (sums[0] != sums[2] || sums[1] != sums[2]) {
        std::fprintf(stderr, "bench_runtime_postgres: the sides read different values\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 20000, reps = 5;
    if (!readArguments(argc, argv, rows, reps)) return 2;
    const char* uri = std::getenv("VANTOR_TEST_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        std::printf("bench_runtime_postgres: needs a server: set VANTOR_TEST_PG_URI (eval \"$(scripts/pg-start)\")\n");
        return 0;
    }
    std::string precompiledUri = uri;
    for (int i = 1; i + 1 < argc; i += 2) {
        const char* setting = std::strcmp(argv[i], "--prepare") == 0    ? "vantor_prepare="
                              : std::strcmp(argv[i], "--rollback") == 0 ? "vantor_rollback="
                                                                         : nullptr;
        if (setting != nullptr)
            precompiledUri += std::string(precompiledUri.find('?') != std::string::npos ? "&" : "?") + setting + argv[i + 1];
    }
    const std::string unguardedUri = precompiledUri + (precompiledUri.find('?') != std::string::npos ? "&" : "?") +
                                     "vantor_rollback=transaction";
    setenv("VANTOR_DB_BENCH", precompiledUri.c_str(), 1);
    auto opened = db::open(db::resolveAlias("BENCH"));
    if (!opened) fail(opened.error().message);
    db::Connection& server = **opened;
    makeTable(server);
    if (handOpen(uri) != 0) fail("the hand-written side cannot connect");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--cursor-rows") != 0) continue;
        const int code = cursorOnly(server, std::atoi(argv[i + 1]), reps);
        handClose();
        (void)server.execute("DROP TABLE IF EXISTS t");
        return code;
    }

    Phase phases[] = {{"insert"}, {"select into"}, {"cursor fetch"}, {"fetch, K=ALL"}};
    for (int rep = 0; rep < reps; ++rep) {
        Phase &insert = phases[0], &select = phases[1], &fetch = phases[2], &blocked = phases[3];
        for (int side = 0; side < 4; ++side) {
            // 0 precompiled, 1 hand-written, 2 hand-written with savepoints,
            // 3 precompiled without statement rollback
            const int who = (side + rep) % 4;
            fresh(server);
            if (who == 0) {
                storeProgram(server, 2);
                connectWarm();
                best(insert.precompiled, timed([&] { return precompiledInsert(rows); }, rows));
                select.precompiledSum = fetch.precompiledSum = blocked.precompiledSum = 0;
                best(select.precompiled, timed([&] { return precompiledSelect(rows, &select.precompiledSum); }, rows));
                best(fetch.precompiled, timed([&] { return precompiledFetch(&fetch.precompiledSum); }, rows));
                precompiledDisconnect();
                storeProgram(server, 1);
                connectWarm();
                best(blocked.precompiled, timed([&] { return precompiledFetchBlocked(&blocked.precompiledSum); }, rows));
                precompiledDisconnect();
            } else if (who == 1) {
                best(insert.hand, timed([&] { return handInsert(rows); }, rows));
                select.handSum = fetch.handSum = 0;
                best(select.hand, timed([&] { return handSelect(rows, &select.handSum); }, rows));
                best(fetch.hand, timed([&] { return handFetch(&fetch.handSum); }, rows));
                blocked.hand = fetch.hand;
                blocked.handSum = fetch.handSum;
            } else if (who == 2) {
                best(insert.guarded, timed([&] { return handInsertGuarded(rows); }, rows));
            } else {
                storeProgram(server, 2);
                setenv("VANTOR_DB_BENCH", unguardedUri.c_str(), 1);
                connectWarm();
                best(insert.unguarded, timed([&] { return precompiledInsertUnguarded(rows); }, rows));
                precompiledDisconnect();
                setenv("VANTOR_DB_BENCH", precompiledUri.c_str(), 1);
            }
        }
    }
    // Each insert a transaction of its own: what statement rollback costs
    // where every transaction is short.
    double eachPrecompiled = 1e300, eachHand = 1e300;
    for (int rep = 0; rep < reps; ++rep) {
        for (int side = 0; side < 2; ++side) {
            fresh(server);
            if ((side + rep) % 2 == 0) {
                storeProgram(server, 2);
                connectWarm();
                best(eachPrecompiled, timed([&] { return precompiledInsertEach(rows); }, rows));
                precompiledDisconnect();
            } else {
                best(eachHand, timed([&] { return handInsertEach(rows); }, rows));
            }
        }
    }
    handClose();
    (void)server.execute("DROP TABLE IF EXISTS t");

    std::printf("run-time benchmark, PostgreSQL, %d rows, best of %d\n", rows, reps);
    std::printf("%-14s %16s %16s %8s\n", "phase", "precompiled ns", "hand-written ns", "ratio");
    bool same = true;
    for (const Phase& p : phases) {
        std::printf("%-14s %16.1f %16.1f %8.2f\n", p.name, p.precompiled, p.hand, p.precompiled / p.hand);
        same = same && p.precompiledSum == p.handSum;
    }
    const Phase& insert = phases[0];
    std::printf("%-14s %16.1f %16.1f %8.2f  (hand-written with a savepoint after each insert, so that\n"
                "%-14s %16s %16s %8s   a failed one undoes only itself, as in the precompiled program)\n",
                "insert", insert.precompiled, insert.guarded, insert.precompiled / insert.guarded, "", "", "", "");
    std::printf("%-14s %16.1f %16.1f %8.2f  (precompiled with vantor_rollback=transaction: no savepoints,\n"
                "%-14s %16s %16s %8s   against the plain hand-written inserts)\n",
                "insert", insert.unguarded, insert.hand, insert.unguarded / insert.hand, "", "", "", "");
    std::printf("%-14s %16.1f %16.1f %8.2f  (each insert a transaction of its own)\n", "insert, commit",
                eachPrecompiled, eachHand, eachPrecompiled / eachHand);
    if (!same) {
        std::fprintf(stderr, "bench_runtime_postgres: the two sides read different values\n");
        return 1;
    }
    return 0;
}
