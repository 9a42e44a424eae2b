// The benchmark workload written by hand over the SQLite C API, as a
// careful programmer would: each statement prepared once, bound, stepped
// and reset; texts copied into the program's own buffer as the
// precompiled side gets them.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>

#include "workload.h"

namespace {

// Runs the insert, lookup and cursor phases over one shared SQLite connection. handOpen must come
// first and handClose last. In between, each phase prepares its own statement, runs it inside one
// transaction and finalizes it before COMMIT. Failures come back as -1, and the reading phases add
// what they read to the caller's checksum.
sqlite3* database = nullptr;

sqlite3_stmt* prepare(const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(database, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK)
        return nullptr;
    return statement;
}

int run(const char* sql) { return sqlite3_exec(database, sql, nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : -1; }

// Cuts text to size - 1 bytes, so size must be at least 1. The text is fetched before its byte
// count, so the count is that of the UTF-8 form.
void copyText(char* buffer, size_t size, sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    const size_t length = std::min<size_t>(size_t(sqlite3_column_bytes(statement, column)), size - 1);
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

}  // namespace

extern "C" int handOpen(const char* path) {
    // Without SQLITE_OPEN_CREATE a missing file is an error. NOMUTEX leaves it to the caller to
    // keep the connection to one thread at a time.
    if (sqlite3_open_v2(path, &database, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
        return -1;
    return run("PRAGMA foreign_keys = ON");
}

extern "C" void handClose(void) {
    sqlite3_close(database);
    database = nullptr;
}

extern "C" int handInsert(int rows) {
    sqlite3_stmt* insert = prepare("insert into t values (?1, ?2, ?3, ?4)");
    if (insert == nullptr || run("BEGIN") != 0) return -1;
    for (int i = 1; i <= rows; i++) {
        sqlite3_bind_int64(insert, 1, i);
        sqlite3_bind_text(insert, 2, benchName(i), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(insert, 3, benchQty(i));
        sqlite3_bind_double(insert, 4, benchPrice(i));
        if (sqlite3_step(insert) != SQLITE_DONE) return -1;
        // A stepped statement refuses new bindings until it is reset.
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return run("COMMIT");
}

extern "C" int handSelect(int rows, long long* checksum) {
    sqlite3_stmt* select = prepare("select name, qty, price from t where k = ?1");
    if (select == nullptr || run("BEGIN") != 0) return -1;
    char name[21];
    for (int i = 0; i < rows; i++) {
        // With 100000 rows, i = 13 gives 102947 % 100000 + 1 = key 2948. Keys stay within 1..rows,
        // so the table must hold them all.
        sqlite3_bind_int64(select, 1, benchKey(i, rows));
        if (sqlite3_step(select) != SQLITE_ROW) return -1;
        copyText(name, sizeof name, select, 0);
        const int qty = sqlite3_column_int(select, 1);
        const double price = sqlite3_column_double(select, 2);
        // Reset comes after the column reads, as it ends access to the row.
        sqlite3_reset(select);
        *checksum += qty + (long long)price + name[5];
    }
    sqlite3_finalize(select);
    return run("COMMIT");
}

extern "C" int handFetch(long long* checksum) {
    sqlite3_stmt* all = prepare("select k, name, qty, price from t order by k");
    if (all == nullptr || run("BEGIN") != 0) return -1;
    char name[21];
    int code;
    while ((code = sqlite3_step(all)) == SQLITE_ROW) {
        // Every column the precompiled side fetches is read here too.
        const int k = sqlite3_column_int(all, 0);
        copyText(name, sizeof name, all, 1);
        const int qty = sqlite3_column_int(all, 2);
        const double price = sqlite3_column_double(all, 3);
        *checksum += k + qty + (long long)price + name[5];
    }
    sqlite3_finalize(all);
    // The loop stops on any code but a row; only SQLITE_DONE means the cursor reached its end.
    if (code != SQLITE_DONE) return -1;
    return run("COMMIT");
}
