// What the PostgreSQL run-time benchmarks do alike to the server's table t:
// make it from the benchmark's schema (BENCH_SCHEMA), and empty it between
// runs.  False when the server refused.
#pragma once

#include <fstream>
#include <sstream>

#include "db/db.h"

inline bool makeBenchTable(vantor::db::Connection& server) {
    std::ifstream file(BENCH_SCHEMA);
    std::stringstream schema;
    schema << file.rdbuf();
    return server.execute("DROP TABLE IF EXISTS t").ok() && server.execute(schema.str()).ok();
}

inline bool emptyBenchTable(vantor::db::Connection& server) { return server.execute("TRUNCATE t").ok(); }
