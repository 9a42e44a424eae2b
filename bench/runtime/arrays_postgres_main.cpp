// bench_arrays_postgres: the host-array workload on a PostgreSQL server
// (VANTOR_TEST_PG_URI), the precompiled program's package (made by vprep
// against the SQLite schema) copied into the server's database.  Inserts:
// --rows rows a block of arrays per INSERT, beside the same rows one
// INSERT each, a hand-written libpq COPY of them, and a hand-written COPY
// per block (what storing each block as a statement costs at least).  Reads: --read-rows
// rows made on the server, a block per FETCH, beside libpq reading them
// all in one result.  Wall seconds, best of R; the sides take turns going
// first.
//   bench_arrays_postgres [--rows N] [--read-rows M] [--reps R]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arrays_workload.h"
#include "bench_run.h"
#include "bench_server.h"
#include "db/db.h"
#include "db/package.h"

namespace {

namespace db = vantor::db;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_arrays_postgres: %s\n", what.c_str());
    std::exit(1);
}

void storeProgram(db::Connection& server) {
    auto built = db::open(db::Target{"BUILT", db::Backend::Sqlite, ARRAYS_DATABASE});
    if (!built) fail(built.error().message);
    auto packages = db::loadAllPackages(**built);
    if (!packages || packages->size() != 1) fail("the built database holds no single package");
    if (db::Status stored = db::storePackage(server, packages->front()); !stored) fail(stored.error().message);
}

void makeTable(db::Connection& server) {
    if (!makeBenchTable(server)) fail("cannot make the table t");
}

void fresh(db::Connection& server) {
    if (!emptyBenchTable(server)) fail("cannot empty the table t");
}


}  // namespace

int main(int argc, char** argv) {
    int rows = 100000, reps = 3, readRows = 1000000;
    for (int i = 1; i + 1 < argc; i += 2)
        if (std::strcmp(argv[i], "--read-rows") == 0) readRows = std::atoi(argv[i + 1]);
    if (!readArguments(argc, argv, rows, reps) || readRows <= 0) return 2;
    const char* uri = std::getenv("VANTOR_TEST_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        std::printf("bench_arrays_postgres: needs a server: set VANTOR_TEST_PG_URI (eval \"$(scripts/pg-start)\")\n");
        return 0;
    }
    setenv("VANTOR_DB_BENCH", uri, 1);
    auto opened = db::open(db::resolveAlias("BENCH"));
    if (!opened) fail(opened.error().message);
    db::Connection& server = **opened;
    makeTable(server);
    storeProgram(server);
    if (handPgOpen(uri) != 0) fail("the hand-written side cannot connect");
    (void)benchName(0);

    double arrays = 1e300, single = 1e300, copy = 1e300, blockCopy = 1e300;
    for (int rep = 0; rep < reps; ++rep)
        for (int side = 0; side < 4; ++side) {
            fresh(server);
            switch ((side + rep) % 4) {
            case 0:
                if (precompiledArraysConnect() != 0) fail("the precompiled side cannot connect");
                arrays = std::min(arrays, timed([&] { return precompiledArrayInsert(rows); }, 1) / 1e9);
                precompiledArraysDisconnect();
                break;
            case 1:
                if (precompiledArraysConnect() != 0) fail("the precompiled side cannot connect");
                single = std::min(single, timed([&] { return precompiledRowInsert(rows); }, 1) / 1e9);
                precompiledArraysDisconnect();
                break;
            case 2: copy = std::min(copy, timed([&] { return handCopyInsert(rows); }, 1) / 1e9); break;
            default: blockCopy = std::min(blockCopy, timed([&] { return handBlockCopyInsert(rows); }, 1) / 1e9); break;
            }
        }

    fresh(server);
    if (!server.execute("INSERT INTO t SELECT g, 'name ' || lpad((g % 1000)::text, 3, '0'), g % 100, g * 0.25 "
                        "FROM generate_series(1, " + std::to_string(readRows) + ") g") ||
        !server.execute("ANALYZE t"))
        fail("cannot fill the table t");
    double fetch = 1e300, whole = 1e300;
    long long fetchSum = 0, wholeSum = 0;
    for (int rep = 0; rep < reps; ++rep)
        for (int side = 0; side < 2; ++side)
            if ((side + rep) % 2 == 0) {
                if (precompiledArraysConnect() != 0) fail("the precompiled side cannot connect");
                fetchSum = 0;
                fetch = std::min(fetch, timed([&] { return precompiledArrayFetch(&fetchSum); }, 1) / 1e9);
                precompiledArraysDisconnect();
            } else {
                wholeSum = 0;
                whole = std::min(whole, timed([&] { return handReadAll(&wholeSum); }, 1) / 1e9);
            }
    handPgClose();
    (void)server.execute("DROP TABLE IF EXISTS t");

    std::printf("host arrays, PostgreSQL, arrays of %d, best of %d: wall seconds\n", int(blockRows), reps);
    std::printf("%-44s %10.3f\n", ("insert " + std::to_string(rows) + " rows through arrays").c_str(), arrays);
    std::printf("%-44s %10.3f  ratio %6.1f  goal >= 10\n", "  the same rows one INSERT each", single,
                single / arrays);
    std::printf("%-44s %10.3f  ratio %6.2f  goal <= 1.5\n", "  hand-written libpq COPY", copy, arrays / copy);
    std::printf("%-44s %10.3f  ratio %6.2f  (the floor of a COPY per statement)\n",
                ("  hand-written, a COPY per " + std::to_string(blockRows) + " rows").c_str(), blockCopy,
                arrays / blockCopy);
    std::printf("%-44s %10.3f\n", ("read " + std::to_string(readRows) + " rows by array FETCH").c_str(), fetch);
    std::printf("%-44s %10.3f  ratio %6.2f  goal <= 1.2\n", "  libpq, one result", whole, fetch / whole);
    if (fetchSum != wholeSum) fail("the two sides read different values");
    return 0;
}
