// bench_runtime: runs the workload precompiled and hand-written in the same
// run, each on a fresh copy of the same database, and prints the time per
// statement of every phase and the ratio precompiled / hand-written.
//   bench_runtime [--rows N] [--reps R]
// Each phase's best time over R repetitions counts.  Under callgrind
// (run-callgrind) the functions of each phase are counted instead.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "bench_run.h"
#include "workload.h"

namespace fs = std::filesystem;

namespace {

struct Phase {
    const char* name;
    double precompiled = 1e300;  // best nanoseconds per statement
    double hand = 1e300;
    long long precompiledSum = 0, handSum = 0;
};

}  // namespace

int main(int argc, char** argv) {
    int rows = 100000, reps = 3;
    if (!readArguments(argc, argv, rows, reps)) return 2;
    const fs::path folder = makeBenchFolder();
    if (folder.empty()) return 1;

    // The names both sides store are made now, not in the first phase timed.
    (void)benchName(0);
    Phase phases[] = {{"insert"}, {"select into"}, {"cursor fetch"}};
    for (int rep = 0; rep < reps; ++rep) {
        // Both sides start from the same file: the table and the package.
        for (const char* file : {"bench.db", "hand.db"})
            fs::copy_file(BENCH_DATABASE, folder / file, fs::copy_options::overwrite_existing);
        if (precompiledConnect("BENCH") != 0 || handOpen((folder / "hand.db").c_str()) != 0) {
            std::fprintf(stderr, "bench_runtime: cannot open the databases in %s\n", folder.c_str());
            return 1;
        }
        auto best = [](double& slot, double value) { slot = std::min(slot, value); };
        Phase& insert = phases[0];
        best(insert.precompiled, timed([&] { return precompiledInsert(rows); }, rows));
        best(insert.hand, timed([&] { return handInsert(rows); }, rows));
        Phase& select = phases[1];
        select.precompiledSum = select.handSum = 0;
        best(select.precompiled, timed([&] { return precompiledSelect(rows, &select.precompiledSum); }, rows));
        best(select.hand, timed([&] { return handSelect(rows, &select.handSum); }, rows));
        Phase& fetch = phases[2];
        fetch.precompiledSum = fetch.handSum = 0;
        best(fetch.precompiled, timed([&] { return precompiledFetch(&fetch.precompiledSum); }, rows));
        best(fetch.hand, timed([&] { return handFetch(&fetch.handSum); }, rows));
        precompiledDisconnect();
        handClose();
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    std::printf("run-time benchmark, SQLite, %d rows, best of %d\n", rows, reps);
    std::printf("%-14s %18s %18s %8s\n", "phase", "precompiled ns", "hand-written ns", "ratio");
    bool same = true;
    for (const Phase& p : phases) {
        std::printf("%-14s %18.1f %18.1f %8.2f\n", p.name, p.precompiled, p.hand, p.precompiled / p.hand);
        same = same && p.precompiledSum == p.handSum;
    }
    if (!same) {
        std::fprintf(stderr, "bench_runtime: the two sides read different values\n");
        return 1;
    }
    return 0;
}
