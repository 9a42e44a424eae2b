// bench_beside_writes_postgres: a cursor over every row of a table on a
// PostgreSQL server, in a program that also writes another table,
// precompiled without a K option.  The package as vprep stored it (the
// cursor marked as blocking: rows come in blocks) beside the same package
// with the mark taken off, which is what a program that writes got before
// vprep marked cursors (one row per FETCH).
//   VANTOR_TEST_PG_URI=postgresql:///db?host=... bench_beside_writes_postgres [--rows N] [--reps R]
// Each side's best time over R repetitions counts; the sides take turns
// going first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db/db.h"
#include "db/package.h"
#include "bench_run.h"

extern "C" int besideConnect(void);
extern "C" int besideDisconnect(void);
extern "C" int besideFetch(long long* checksum);

namespace {

namespace db = vantor::db;

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "bench_beside_writes_postgres: %s\n", what.c_str());
    std::exit(1);
}

// The program's package from the SQLite database the build precompiled
// against: whether vprep marked its cursor, and stored on the server with
// the mark kept or taken off.
bool storeProgram(db::Connection& server, bool keepMark) {
    auto built = db::open(db::Target{"BUILT", db::Backend::Sqlite, BESIDE_DATABASE});
    if (!built) fail(built.error().message);
    auto packages = db::loadAllPackages(**built);
    if (!packages || packages->size() != 1) fail("the built database holds no single package");
    db::Package package = packages->front();
    bool marked = false;
    for (db::Section& section : package.sections) {
        marked = marked || section.blocks;
        section.blocks = section.blocks && keepMark;
    }
    if (db::Status stored = db::storePackage(server, package); !stored) fail(stored.error().message);
    return marked;
}

}  // namespace

int main(int argc, char** argv) {
    int rows = 100000, reps = 3;
    if (!readArguments(argc, argv, rows, reps)) return 2;
    const char* uri = std::getenv("VANTOR_TEST_PG_URI");
    if (uri == nullptr || *uri == '\0') {
        std::printf("bench_beside_writes_postgres: needs a server: set VANTOR_TEST_PG_URI (eval \"$(scripts/pg-start)\")\n");
        return 0;
    }
    setenv("VANTOR_DB_BENCH", uri, 1);
    auto opened = db::open(db::resolveAlias("BENCH"));
    if (!opened) fail(opened.error().message);
    db::Connection& server = **opened;
    if (!server.execute("DROP TABLE IF EXISTS t, log") ||
        !server.execute("CREATE TABLE t(k integer PRIMARY KEY, name text, qty integer, price real);"
                        " CREATE TABLE log(k integer, note text)") ||
        !server.execute("INSERT INTO t SELECT g, 'name' || g, g % 100, g * 0.25 FROM generate_series(1, " +
                        std::to_string(rows) + ") g") ||
        !server.execute("ANALYZE t"))
        fail("cannot make the tables");

    double seconds[2] = {1e300, 1e300};  // 0 marked (blocks), 1 mark taken off
    long long sums[2] = {0, 0};
    bool marked = false;
    for (int rep = 0; rep < reps; ++rep)
        for (int turn = 0; turn < 2; ++turn) {
            const int side = (turn + rep) % 2;
            marked = storeProgram(server, side == 0);
            if (besideConnect() != 0) fail("cannot connect");
            sums[side] = 0;
            const double ns = timed([&] { return besideFetch(&sums[side]); }, rows);
            seconds[side] = std::min(seconds[side], ns * rows / 1e9);
            besideDisconnect();
        }
    (void)server.execute("DROP TABLE IF EXISTS t, log");

    std::printf("cursor over %d rows beside a write to another table, PostgreSQL, best of %d\n", rows, reps);
    std::printf("vprep marked the cursor as blocking: %s\n", marked ? "yes" : "no");
    std::printf("%-34s %12s\n", "package", "seconds");
    std::printf("%-34s %12.3f\n", "as stored (blocks)", seconds[0]);
    std::printf("%-34s %12.3f\n", "mark taken off (one row per FETCH)", seconds[1]);
    std::printf("ratio blocks / one row per FETCH: %.4f\n", seconds[0] / seconds[1]);
    if (sums[0] != sums[1]) {
        std::fprintf(stderr, "bench_beside_writes_postgres: the two sides read different values\n");
        return 1;
    }
    return marked ? 0 : 1;
}
