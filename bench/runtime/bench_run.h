// What each run-time benchmark program does alike: reading --rows and
// --reps, a folder of its own for the SQLite databases, and timing one
// phase in nanoseconds per statement (a phase that fails ends the
// benchmark).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

// False, with the usage said, when the arguments are no counts.
inline bool readArguments(int argc, char** argv, int& rows, int& reps) {
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--rows") == 0) rows = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--reps") == 0) reps = std::atoi(argv[i + 1]);
    }
    if (rows > 0 && reps > 0) return true;
    std::fprintf(stderr, "usage: %s [--rows N] [--reps R]\n", argv[0]);
    return false;
}

// A new temporary folder that the benchmark's SQLite databases are found
// in (VANTOR_DB_PATH, no alias naming a server); empty when it cannot be
// made.
inline std::filesystem::path makeBenchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vantor-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return {};
    setenv("VANTOR_DB_PATH", pattern.c_str(), 1);
    unsetenv("VANTOR_DB_BENCH");
    return pattern;
}

template <class Work>
double timed(Work&& work, int statements) {
    const auto start = std::chrono::steady_clock::now();
    const int code = work();
    const auto end = std::chrono::steady_clock::now();
    if (code != 0) {
        std::fprintf(stderr, "bench: a phase failed with %d\n", code);
        std::exit(1);
    }
    return std::chrono::duration<double, std::nano>(end - start).count() / statements;
}
