// The host-array benchmark's rows moved by hand over libpq: the inserts as
// one COPY FROM STDIN of the same blocks the precompiled side stores (text
// lines, as a careful programmer writes them), and every row read in one
// result into a program's buffers.
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "arrays_workload.h"

namespace {

PGconn* conn = nullptr;
Block block;

int run(const char* sql) {
    PGresult* result = PQexec(conn, sql);
    const ExecStatusType status = PQresultStatus(result);
    PQclear(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK ? 0 : -1;
}

}  // namespace

extern "C" int handPgOpen(const char* uri) {
    conn = PQconnectdb(uri);
    return PQstatus(conn) == CONNECTION_OK ? 0 : -1;
}

extern "C" void handPgClose(void) {
    PQfinish(conn);
    conn = nullptr;
}

extern "C" int handCopyInsert(int rows) {
    if (run("BEGIN") != 0) return -1;
    PGresult* result = PQexec(conn, "COPY t (k, name, qty, price) FROM STDIN");
    const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
    PQclear(result);
    if (!copying) return -1;
    std::string lines;
    for (int first = 1; first <= rows; first += blockRows) {
        const int count = std::min(rows - first + 1, int(blockRows));
        fillBlock(&block, first, count);
        lines.clear();
        char line[96];
        for (int i = 0; i < count; ++i) {
            const int length = std::snprintf(line, sizeof line, "%d\t%s\t%d\t%.17g\n", block.ks[i], block.names[i],
                                             block.qtys[i], block.prices[i]);
            lines.append(line, size_t(length));
        }
        if (PQputCopyData(conn, lines.data(), int(lines.size())) != 1) return -1;
    }
    if (PQputCopyEnd(conn, nullptr) != 1) return -1;
    result = PQgetResult(conn);
    const bool copied = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    while ((result = PQgetResult(conn)) != nullptr) PQclear(result);
    if (!copied) return -1;
    return run("COMMIT");
}

extern "C" int handReadAll(long long* checksum) {
    PGresult* result = PQexec(conn, "select k, name, qty, price from t order by k");
    if (PQresultStatus(result) != PGRES_TUPLES_OK) {
        PQclear(result);
        return -1;
    }
    const int rows = PQntuples(result);
    for (int row = 0, i = 0; row < rows; ++row, i = (i + 1) % blockRows) {
        block.ks[i] = std::atoi(PQgetvalue(result, row, 0));
        const size_t length = std::min<size_t>(size_t(PQgetlength(result, row, 1)), sizeof block.names[i] - 1);
        std::memcpy(block.names[i], PQgetvalue(result, row, 1), length);
        block.names[i][length] = '\0';
        block.qtys[i] = std::atoi(PQgetvalue(result, row, 2));
        block.prices[i] = std::strtod(PQgetvalue(result, row, 3), nullptr);
        *checksum += block.ks[i] + block.qtys[i] + (long long)block.prices[i] + block.names[i][5];
    }
    PQclear(result);
    return 0;
}
