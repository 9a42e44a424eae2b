// The benchmark workload written by hand over libpq, as a careful
// programmer would: each statement prepared once on the server and run with
// PQexecPrepared, values passed and read as text (libpq's plain way), texts
// copied into the program's own buffer; the cursor read with one FETCH per
// row.  handInsertGuarded is the same inserts with a savepoint after each
// one, so that a failed insert would undo only itself, as it does in the
// precompiled program; handInsertEach commits after each insert.
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "workload.h"

namespace {

PGconn* conn = nullptr;

bool ok(PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!good) std::fprintf(stderr, "hand-written: %s", PQresultErrorMessage(result));
    PQclear(result);
    return good;
}

int run(const char* sql) { return ok(PQexec(conn, sql)) ? 0 : -1; }

int prepare(const char* name, const char* sql) { return ok(PQprepare(conn, name, sql, 0, nullptr)) ? 0 : -1; }

void copyText(char* buffer, size_t size, const PGresult* result, int column) {
    std::snprintf(buffer, size, "%s", PQgetvalue(result, 0, column));
}

// The insert's parameters as text.
struct InsertValues {
    char key[16], qty[16], price[32];
    const char* values[4];
    explicit InsertValues(int i) {
        std::snprintf(key, sizeof key, "%d", i);
        std::snprintf(qty, sizeof qty, "%d", benchQty(i));
        std::snprintf(price, sizeof price, "%.17g", benchPrice(i));
        values[0] = key;
        values[1] = benchName(i);
        values[2] = qty;
        values[3] = price;
    }
};

}  // namespace

extern "C" int handOpen(const char* uri) {
    conn = PQconnectdb(uri);
    if (PQstatus(conn) != CONNECTION_OK) return -1;
    if (prepare("ins", "insert into t values ($1, $2, $3, $4)") != 0) return -1;
    if (prepare("sel", "select name, qty, price from t where k = $1") != 0) return -1;
    if (prepare("step", "SAVEPOINT step") != 0 || prepare("base", "SAVEPOINT base") != 0) return -1;
    return prepare("fold", "RELEASE SAVEPOINT base");
}

extern "C" void handClose(void) {
    PQfinish(conn);
    conn = nullptr;
}

extern "C" int handInsert(int rows) {
    if (run("BEGIN") != 0) return -1;
    for (int i = 1; i <= rows; i++) {
        InsertValues v(i);
        if (!ok(PQexecPrepared(conn, "ins", 4, v.values, nullptr, nullptr, 0))) return -1;
    }
    return run("COMMIT");
}

extern "C" int handInsertEach(int rows) {
    for (int i = 1; i <= rows; i++) {
        InsertValues v(i);
        if (run("BEGIN") != 0 || !ok(PQexecPrepared(conn, "ins", 4, v.values, nullptr, nullptr, 0)) ||
            run("COMMIT") != 0)
            return -1;
    }
    return 0;
}

extern "C" int handInsertGuarded(int rows) {
    if (run("BEGIN") != 0 || run("SAVEPOINT base") != 0) return -1;
    int depth = 0;
    for (int i = 1; i <= rows; i++) {
        InsertValues v(i);
        // The insert and the savepoint after it in one round trip; the
        // chain of savepoints folded before it grows deep.
        PQenterPipelineMode(conn);
        PQsendQueryPrepared(conn, "ins", 4, v.values, nullptr, nullptr, 0);
        if (++depth > 32) {
            PQsendQueryPrepared(conn, "fold", 0, nullptr, nullptr, nullptr, 0);
            PQsendQueryPrepared(conn, "base", 0, nullptr, nullptr, nullptr, 0);
            depth = 0;
        } else {
            PQsendQueryPrepared(conn, "step", 0, nullptr, nullptr, nullptr, 0);
        }
        PQpipelineSync(conn);
        bool good = true;
        for (bool synced = false; !synced;) {
            PGresult* result = PQgetResult(conn);
            if (result == nullptr) continue;
            const ExecStatusType status = PQresultStatus(result);
            good = good && status != PGRES_FATAL_ERROR;
            synced = status == PGRES_PIPELINE_SYNC;
            PQclear(result);
        }
        PQexitPipelineMode(conn);
        if (!good) return -1;
    }
    return run("COMMIT");
}

extern "C" int handSelect(int rows, long long* checksum) {
    if (run("BEGIN") != 0) return -1;
    char name[21], key[16];
    for (int i = 0; i < rows; i++) {
        std::snprintf(key, sizeof key, "%d", benchKey(i, rows));
        const char* values[] = {key};
        PGresult* result = PQexecPrepared(conn, "sel", 1, values, nullptr, nullptr, 0);
        if (PQresultStatus(result) != PGRES_TUPLES_OK || PQntuples(result) != 1) return -1;
        copyText(name, sizeof name, result, 0);
        const int qty = std::atoi(PQgetvalue(result, 0, 1));
        const double price = std::strtod(PQgetvalue(result, 0, 2), nullptr);
        PQclear(result);
        *checksum += qty + (long long)price + name[5];
    }
    return run("COMMIT");
}

extern "C" int handFetch(long long* checksum) {
    if (run("BEGIN") != 0 || run("DECLARE everything NO SCROLL CURSOR FOR select k, name, qty, price from t order by k") != 0)
        return -1;
    char name[21];
    while (true) {
        PGresult* result = PQexec(conn, "FETCH NEXT FROM everything");
        if (PQresultStatus(result) != PGRES_TUPLES_OK) return -1;
        if (PQntuples(result) == 0) {
            PQclear(result);
            break;
        }
        // Every column the precompiled side fetches is read here too.
        const int k = std::atoi(PQgetvalue(result, 0, 0));
        copyText(name, sizeof name, result, 1);
        const int qty = std::atoi(PQgetvalue(result, 0, 2));
        const double price = std::strtod(PQgetvalue(result, 0, 3), nullptr);
        PQclear(result);
        *checksum += k + qty + (long long)price + name[5];
    }
    if (run("CLOSE everything") != 0) return -1;
    return run("COMMIT");
}
