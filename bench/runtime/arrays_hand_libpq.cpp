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

namespace {

// The block's rows as COPY's text lines.
void blockLines(int first, int count, std::string& lines) {
    fillBlock(&block, first, count);
    lines.clear();
    char line[96];
    for (int i = 0; i < count; ++i) {
        const int length = std::snprintf(line, sizeof line, "%d\t%s\t%d\t%.17g\n", block.ks[i], block.names[i],
                                         block.qtys[i], block.prices[i]);
        lines.append(line, size_t(length));
    }
}

int beginCopy(const char* sql) {
    PGresult* result = PQexec(conn, sql);
    const bool copying = PQresultStatus(result) == PGRES_COPY_IN;
    PQclear(result);
    return copying ? 0 : -1;
}

int endCopy() {
    if (PQputCopyEnd(conn, nullptr) != 1) return -1;
    PGresult* result = PQgetResult(conn);
    const bool copied = PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    while ((result = PQgetResult(conn)) != nullptr) PQclear(result);
    return copied ? 0 : -1;
}

}  // namespace

extern "C" int handCopyInsert(int rows) {
    if (run("BEGIN") != 0 || beginCopy("COPY t (k, name, qty, price) FROM STDIN") != 0) return -1;
    std::string lines;
    for (int first = 1; first <= rows; first += blockRows) {
        blockLines(first, std::min(rows - first + 1, int(blockRows)), lines);
        if (PQputCopyData(conn, lines.data(), int(lines.size())) != 1) return -1;
    }
    if (endCopy() != 0) return -1;
    return run("COMMIT");
}

// A COPY per block, as fast as the server stores a block of this size
// (row by row: see the run-time's COPY), and no savepoint: the least a
// program spends that stores each block as a statement of its own.
extern "C" int handBlockCopyInsert(int rows) {
    if (run("BEGIN") != 0) return -1;
    std::string lines;
    for (int first = 1; first <= rows; first += blockRows) {
        if (beginCopy("COPY t (k, name, qty, price) FROM STDIN WHERE pg_catalog.clock_timestamp() IS NOT NULL") != 0) return -1;
        blockLines(first, std::min(rows - first + 1, int(blockRows)), lines);
        if (PQputCopyData(conn, lines.data(), int(lines.size())) != 1 || endCopy() != 0) return -1;
    }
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
