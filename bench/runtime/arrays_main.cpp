// bench_arrays: the host-array workload precompiled and hand-written over
// SQLite in the same run, each on a fresh copy of the same database: rows
// inserted a block of arrays per INSERT beside one prepared INSERT stepped
// per row in one transaction, and read a block per FETCH beside one
// sqlite3_step loop.  Prints nanoseconds per row and the ratios.
//   bench_arrays [--rows N] [--reps R]
// Each phase's best time over R repetitions counts.  Under callgrind
// (run-callgrind-arrays) the functions of each phase are counted instead.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "arrays_workload.h"
#include "bench_run.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    int rows = 100000, reps = 3;
    if (!readArguments(argc, argv, rows, reps)) return 2;
    const fs::path folder = makeBenchFolder();
    if (folder.empty()) return 1;
    (void)benchName(0);  // the names are made now, not in the first phase timed

    double arrayInsert = 1e300, handInsert = 1e300, arrayFetch = 1e300, handFetch = 1e300;
    long long arraySum = 0, handSum = 0;
    for (int rep = 0; rep < reps; ++rep) {
        for (const char* file : {"bench.db", "hand.db"})
            fs::copy_file(ARRAYS_DATABASE, folder / file, fs::copy_options::overwrite_existing);
        if (precompiledArraysConnect() != 0 || handSqliteOpen((folder / "hand.db").c_str()) != 0) {
            std::fprintf(stderr, "bench_arrays: cannot open the databases in %s\n", folder.c_str());
            return 1;
        }
        arrayInsert = std::min(arrayInsert, timed([&] { return precompiledArrayInsert(rows); }, rows));
        handInsert = std::min(handInsert, timed([&] { return handPreparedInsert(rows); }, rows));
        arraySum = handSum = 0;
        arrayFetch = std::min(arrayFetch, timed([&] { return precompiledArrayFetch(&arraySum); }, rows));
        handFetch = std::min(handFetch, timed([&] { return handStepFetch(&handSum); }, rows));
        precompiledArraysDisconnect();
        handSqliteClose();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    std::printf("host arrays, SQLite, %d rows in arrays of %d, best of %d: nanoseconds per row\n", rows,
                int(blockRows), reps);
    std::printf("%-14s %14s %24s %8s %6s\n", "phase", "arrays", "hand-written", "ratio", "goal");
    std::printf("%-14s %14.1f %24.1f %8.2f %6s  (a prepared INSERT per row, one transaction)\n", "insert",
                arrayInsert, handInsert, arrayInsert / handInsert, "1.10");
    std::printf("%-14s %14.1f %24.1f %8.2f %6s  (an sqlite3_step loop)\n", "fetch", arrayFetch, handFetch,
                arrayFetch / handFetch, "1.10");
    if (arraySum != handSum) {
        std::fprintf(stderr, "bench_arrays: the two sides read different values\n");
        return 1;
    }
    return 0;
}
