// The host-array benchmark's rows moved by hand over the SQLite C API with
// the settings the run-time opens its connections with: one prepared
// INSERT stepped per row in one transaction, bound from the same blocks the
// precompiled side stores, and one sqlite3_step loop reading every row
// into a program's buffers.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "arrays_workload.h"

namespace {

// The one connection shared by the functions below; handSqliteOpen must succeed before the others
// run.
sqlite3* database = nullptr;
Block block;

int run(const char* sql) { return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1; }

// The persistent flag tells SQLite that the statement will be kept and reused for long. Returns
// null on failure, and the caller finalizes the result.
sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    return statement;
}

}  // namespace

extern "C" int handSqliteOpen(const char* path) {
    // Without the create flag a missing file is an error. NOMUTEX leaves out the connection's
    // lock, so only one thread may use it at a time.
    if (sqlite3_open_v2(path, &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return -1;
    return run("PRAGMA foreign_keys = ON");
}

extern "C" void handSqliteClose(void) {
    sqlite3_close(database);
    database = nullptr;
}

extern "C" int handPreparedInsert(int rows) {
    sqlite3_stmt* insert = prepare("insert into t values (?1, ?2, ?3, ?4)");
    if (insert == nullptr || run("BEGIN") != 0) return -1;
    for (int first = 1; first <= rows; first += blockRows) {
        // The last block may be short: 250 rows in blocks of 100 would give 100, 100 and 50.
        const int count = std::min(rows - first + 1, int(blockRows));
        fillBlock(&block, first, count);
        for (int i = 0; i < count; ++i) {
            sqlite3_bind_int64(insert, 1, block.ks[i]);
            // SQLITE_STATIC makes SQLite read the name in place, which holds because the block is
            // refilled only after its last row is stepped.
            sqlite3_bind_text(insert, 2, block.names[i], -1, SQLITE_STATIC);
            sqlite3_bind_int64(insert, 3, block.qtys[i]);
            sqlite3_bind_double(insert, 4, block.prices[i]);
            if (sqlite3_step(insert) != SQLITE_DONE) return -1;
            // A stepped statement must be reset before it can be bound again.
            sqlite3_reset(insert);
        }
    }
    sqlite3_finalize(insert);
    return run("COMMIT");
}

// Adds to the checksum without clearing it, so the caller sets it to zero first.
extern "C" int handStepFetch(long long* checksum) {
    sqlite3_stmt* select = prepare("select k, name, qty, price from t order by k");
    if (select == nullptr || run("BEGIN") != 0) return -1;
    int i = 0;
    int step;
    while ((step = sqlite3_step(select)) == SQLITE_ROW) {
        block.ks[i] = sqlite3_column_int(select, 0);
        // Text is asked for before its byte count, so the count is that of the converted text; the
        // pointer holds until the next step.
        const unsigned char* text = sqlite3_column_text(select, 1);
        const size_t length = std::min<size_t>(size_t(sqlite3_column_bytes(select, 1)), sizeof block.names[i] - 1);
        std::memcpy(block.names[i], text, length);
        block.names[i][length] = '\0';
        block.qtys[i] = sqlite3_column_int(select, 2);
        block.prices[i] = sqlite3_column_double(select, 3);
        *checksum += block.ks[i] + block.qtys[i] + (long long)block.prices[i] + block.names[i][5];
        i = (i + 1) % blockRows;
    }
    sqlite3_finalize(select);
    // The loop ends on errors too, and only SQLITE_DONE means that every row was read.
    if (step != SQLITE_DONE) return -1;
    return run("COMMIT");
}
