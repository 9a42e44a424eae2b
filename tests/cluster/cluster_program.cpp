// The program the cluster tests run many of at once, making the calls that
// precompiled code makes (package CLUSTER, cluster_package.h) on the
// database VANTOR_DB_CLUSTER names.
//
//   cluster_program pool ID ROWS          # ROWS transactions of one insert each, with reads; exit 0 when all are there
//   cluster_program failover ID SECONDS   # inserts until SECONDS passed, reconnecting through failures
//   cluster_program standby               # reads, and a write refused, on a standby
//
// failover writes one line per event on standard output: "ack SEQ" for a
// committed row, "doubt SEQ present|absent" for an unanswered COMMIT and
// what a new connection finds, "reconnect MS" for the time from a failure
// to the next connection.  Anything unexpected ends it with exit status 1
// and the sqlca on standard error.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "cluster_package.h"
#include "interface/code_table.h"
#include "runtime/include/sqlaprep.h"
#include "runtime/include/sqlenv.h"

namespace {

using namespace vantor;
using Clock = std::chrono::steady_clock;

struct sqlca ca;
unsigned char programId[40];

void setProgram() {
    std::memset(programId, ' ', sizeof programId);
    std::memcpy(programId, "VP01", 4);
    std::memcpy(programId + 4, cluster::programName, std::strlen(cluster::programName));
    std::memcpy(programId + 24, cluster::token, 16);
}

std::string message() { return std::string(ca.sqlerrmc, size_t(ca.sqlerrml > 0 ? ca.sqlerrml : 0)); }

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "cluster_program: %s: sqlcode %d, sqlstate %.5s: %s\n", what, ca.sqlcode, ca.sqlstate,
                 message().c_str());
    std::exit(1);
}

// One statement as generated code runs it, each descriptor id fixed per
// section and direction.
int exec(unsigned callType, int section, const std::vector<int32_t*>& in = {}, const std::vector<int32_t*>& out = {}) {
    sqlastrt(programId, nullptr, &ca);
    auto describe = [&](const std::vector<int32_t*>& vars, int id) {
        sqlaaloc(id, int(vars.size()), section, nullptr);
        for (size_t i = 0; i < vars.size(); ++i) sqlasetv(id, int(i), 496, 4, vars[i], nullptr, nullptr);
        return id;
    };
    const int inId = in.empty() ? 0 : describe(in, section * 2);
    const int outId = out.empty() ? 0 : describe(out, section * 2 + 1);
    sqlacall(callType, section, inId, outId, nullptr);
    sqlastop(nullptr);
    return ca.sqlcode;
}

int connect() { return sqlestrd(reinterpret_cast<const unsigned char*>("CLUSTER"), 'S', &ca); }
int commit() { return exec(21, 0); }

enum Call : unsigned { closeCall = 20, fetchCall = 25, executeCall = 24, openCall = 26 };

int pool(int32_t id, int rows) {
    if (connect() != 0) fail("CONNECT");
    for (int32_t seq = 1; seq <= rows; ++seq) {
        if (exec(executeCall, cluster::insertRow, {&id, &seq}) != 0) fail("INSERT");
        if (seq % 5 == 0) {
            int32_t count = 0;
            if (exec(executeCall, cluster::countOwn, {&id}, {&count}) != 0) fail("SELECT count");
            if (count != seq) fail("SELECT count saw another number of rows");
        }
        if (seq % 10 == 0) {
            if (exec(openCall, cluster::ownRows, {&id}) != 0) fail("OPEN");
            int32_t row = 0, expected = 0;
            while (exec(fetchCall, cluster::ownRows, {}, {&row}) == 0)
                if (row != ++expected) fail("FETCH gave a row out of order");
            if (ca.sqlcode != sqlcodes::notFound || expected != seq) fail("FETCH");
            if (exec(closeCall, cluster::ownRows) != 0) fail("CLOSE");
        }
        if (commit() != 0) fail("COMMIT");
    }
    if (sqlestpd(&ca) != 0) fail("CONNECT RESET");
    return 0;
}

bool lost(int code) { return code == sqlcodes::connectionLost || code == sqlcodes::outcomeUnknown; }

// CONNECT TO until it works or the time is up; the time it took is told
// unless this is the first connection.
bool reconnect(Clock::time_point failed, Clock::time_point deadline, bool first = false) {
    while (Clock::now() < deadline + std::chrono::seconds(10)) {
        if (connect() == 0) {
            auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - failed).count();
            if (!first) std::printf("reconnect %lld\n", static_cast<long long>(ms));
            return true;
        }
        if (!lost(ca.sqlcode)) fail("CONNECT");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

int failover(int32_t id, int seconds) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    if (!reconnect(Clock::now(), deadline, true)) fail("CONNECT");
    int32_t seq = 1;
    while (Clock::now() < deadline) {
        int code = exec(executeCall, cluster::insertRow, {&id, &seq});
        if (code == 0) code = commit();
        if (code == 0) {
            std::printf("ack %d\n", seq++);
            continue;
        }
        if (!lost(code)) fail("INSERT or COMMIT");
        const bool doubt = code == sqlcodes::outcomeUnknown;
        if (std::strncmp(ca.sqlstate, doubt ? "08007" : "08006", 5) != 0) fail("the SQLSTATE of a lost connection");
        if (!reconnect(Clock::now(), deadline)) fail("CONNECT after a failure");
        if (!doubt) continue;  // the work is surely lost: done again
        // An unanswered COMMIT: whether it took effect is asked of the
        // database before the work is done again.
        int32_t count = 0;
        while (exec(executeCall, cluster::countRow, {&id, &seq}, {&count}) != 0) {
            if (!lost(ca.sqlcode) || !reconnect(Clock::now(), deadline)) fail("SELECT after an unanswered COMMIT");
        }
        (void)commit();
        std::printf("doubt %d %s\n", seq, count == 1 ? "present" : "absent");
        if (count == 1) ++seq;
    }
    (void)sqlestpd(&ca);
    return 0;
}

int standby() {
    if (connect() != 0) fail("CONNECT");
    int32_t count = -1, id = 1, seq = 1000000;
    if (exec(executeCall, cluster::countAll, {}, {&count}) != 0) fail("SELECT on the standby");
    std::printf("rows %d\n", count);
    if (exec(executeCall, cluster::insertRow, {&id, &seq}) != sqlcodes::otherDatabaseError ||
        std::strncmp(ca.sqlstate, "25006", 5) != 0)
        fail("INSERT on the standby was not refused as a write in a read-only transaction");
    int32_t again = -1;
    if (exec(executeCall, cluster::countAll, {}, {&again}) != 0 || again != count) fail("SELECT after the refusal");
    if (commit() != 0) fail("COMMIT");
    if (sqlestpd(&ca) != 0) fail("CONNECT RESET");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    setProgram();
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "pool" && argc == 4) return pool(std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "failover" && argc == 4) return failover(std::atoi(argv[2]), std::atoi(argv[3]));
    if (mode == "standby" && argc == 2) return standby();
    std::fprintf(stderr, "usage: cluster_program pool ID ROWS | failover ID SECONDS | standby\n");
    return 2;
}
