// Timing one phase of the run-time benchmark: nanoseconds per statement;
// a phase that fails ends the benchmark.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>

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
