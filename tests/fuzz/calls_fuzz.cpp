// Fuzz harness: the run-time's eight calls in any order and with any
// arguments the generated code could pass, against a real package in a
// SQLite database.  Host variables come from a fixed pool whose SQL type
// and length agree with their storage, as a declaration makes them agree;
// so do the entries of the one SQLDA a program would fill (of a pool
// variable's type, or bytes over its storage), whose counts and null
// addresses are the fuzzer's.  Everything else (descriptor ids and
// counts, indexes, sections, call types, statement texts, the program
// identifier, the variables' contents) comes from the fuzzer's bytes.
//
// LLVMFuzzerInitialize makes the database and stores the package through
// the services, as a precompilation of a small program would.  Every input
// ends with a disconnect of every connection it made, and the database
// files are then put back as they were, so one input's COMMITs never reach
// the next.  With VANTOR_FUZZ_TRACE
// set, every call's sqlcode and message go to stderr (for writing seeds).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "calls_pool.h"
#include "db/db.h"
#include "fuzz_bytes.h"
#include "runtime/include/sqlaprep.h"
#include "runtime/include/sqlda.h"
#include "runtime/include/sqlenv.h"
#include "work_folder.h"

namespace {

using fuzz::pool;
using fuzz::poolSize;

// Every variable's storage, a heap block of exactly its size, and four
// indicators to point at.
unsigned char* storage[poolSize];
int16_t indicators[4];

struct sqlca ca;
unsigned char programId[40];
// The SQLDA statements name as :da (four entries), and a null pointer.
constexpr int sqldaEntries = 4;
struct sqlda* da = nullptr;
struct sqlda* nullSqlda = nullptr;
unsigned lastSection = 0;
std::string databaseFile, pristineFile;
std::vector<std::string> otherFiles;

int pickId(fuzz::ByteReader& in) {
    uint8_t b = in.u8();
    return b < 240 ? b % 6 : int(int16_t(in.u16()));
}

void runCall(fuzz::ByteReader& in) {
    switch (in.u8() % 10) {
        case 0: {
            unsigned char id[40];
            std::memcpy(id, programId, 40);
            if (in.u8() % 8 == 0) id[in.u8() % 40] ^= uint8_t(1 + in.u8() % 255);
            sqlastrt(id, nullptr, &ca);
            break;
        }
        case 1: {
            int id = pickId(in);
            uint8_t b = in.u8();
            int count = b < 240 ? b % 8 : int(int32_t(in.u32()));
            sqlaaloc(id, count, in.u8() % (lastSection + 2), nullptr);
            break;
        }
        case 2: {
            int id = pickId(in);
            uint8_t b = in.u8();
            int index = b < 240 ? b % 8 : int(int32_t(in.u32()));
            std::size_t v = in.u8() % poolSize;
            const uint8_t form = in.u8();
            const uint8_t withIndicator = form % 3;
            void* indicator = withIndicator == 0 ? nullptr : &indicators[in.u8() % 4];
            // Now and then an SQLDA reference as the generated code passes
            // it: type 0, length 0, the pointer's address (or the record's,
            // or a null pointer's).
            void* const sqldaForms[] = {&da, da, &nullSqlda};
            if (form >= 240) sqlasetv(id, index, 0, 0, sqldaForms[(form - 240) % 3], nullptr, nullptr);
            else sqlasetv(id, index, pool[v].sqlType, pool[v].length, storage[v], indicator, nullptr);
            break;
        }
        case 3: {  // the statement text: up to the NUL, as strlen gives it
            std::size_t stmt = 6;
            sqlasets(strnlen(reinterpret_cast<char*>(storage[stmt]), 200), storage[stmt], nullptr);
            break;
        }
        case 4: {
            uint8_t b = in.u8();
            // The statements' call types (20 to 35), the SQL-descriptor
            // calls (70 to 74), those of the connections by name (50 to
            // 52) now and then, or any number.
            unsigned callType = b < 180 ? 20 + b % 16 : b < 210 ? 70 + b % 5 : b < 240 ? 50 + b % 3 : in.u32();
            int section = in.u8() % (lastSection + 2);
            int input = pickId(in);
            int output = pickId(in);
            sqlacall(callType, section, input, output, nullptr);
            break;
        }
        case 5: sqlastop(nullptr); break;
        case 6: {
            // The database-name texts CONNECT passes, names and all.  Each
            // database is reached by one connection only: two on one file
            // would wait for each other's write lock.
            const char* texts[] = {"SAMPLE",    "SAMPLE", "FIRST AS one",        "OTHER AS TWO",
                                   "SAMPLE AS", "NOSUCH", "SAMPLE AS two extra", "NOSUCH AS one"};
            const unsigned char* alias = reinterpret_cast<const unsigned char*>(texts[in.u8() % 8]);
            const char modes[] = {'S', 'X', 'S', 'Q'};
            sqlestrd(alias, modes[in.u8() % 4], &ca);
            break;
        }
        case 7: sqlestpd(&ca); break;
        case 8: {  // new contents for a variable, within its storage
            std::size_t v = in.u8() % poolSize;
            std::size_t at = in.u8() % pool[v].storage;
            std::size_t count = in.u8() % 16;
            for (std::size_t i = 0; i < count && at + i < pool[v].storage; ++i) storage[v][at + i] = in.u8();
            break;
        }
        default: {
            const uint8_t which = in.u8();
            if (which < 192) {
                indicators[which % 4] = int16_t(in.u8() % 3) - 1;
                break;
            }
            // The program fills the SQLDA: a count, or an entry naming a
            // pool variable by its type and length.
            if (which % 4 == 0) {
                da->sqld = int16_t(int(in.u8() % (sqldaEntries + 3)) - 1);
                break;
            }
            struct sqlvar& entry = da->sqlvar[in.u8() % sqldaEntries];
            const std::size_t v = in.u8() % poolSize;
            const uint8_t form = in.u8() % 8;
            entry.sqltype = int16_t(pool[v].sqlType + (form & 1));
            entry.sqllen = int16_t(pool[v].length);
            // Bytes: a count, then the rest of the variable's storage.
            if (form >= 4 && form < 6 && pool[v].storage > sizeof(int16_t)) {
                entry.sqltype = int16_t(SQLDA_BYTES + (form & 1));
                entry.sqllen = int16_t(pool[v].storage - sizeof(int16_t));
            }
            entry.sqldata = form == 6 ? nullptr : reinterpret_cast<char*>(storage[v]);
            entry.sqlind = form == 7 ? nullptr : &indicators[in.u8() % 4];
            break;
        }
    }
}

// Puts the variables in a state a program starts from: texts that are
// values of their kind, numbers 1.
void initialValues() {
    for (std::size_t i = 0; i < poolSize; ++i) std::memset(storage[i], 0, pool[i].storage);
    const char* texts[poolSize] = {nullptr, "Ada", nullptr, "2024-03-01", "10:30:00", nullptr,
                                   "SELECT a FROM t WHERE a = ?", "fixed     ", nullptr, nullptr, nullptr, ""};
    for (std::size_t i = 0; i < poolSize; ++i)
        if (texts[i] != nullptr) std::memcpy(storage[i], texts[i], std::strlen(texts[i]));
    int32_t one = 1;
    std::memcpy(storage[0], &one, 4);
    std::memcpy(storage[8], &one, 4);
    double price = 2.5;
    std::memcpy(storage[2], &price, 8);
    int16_t small = 1;
    std::memcpy(storage[5], &small, 2);
    std::memcpy(storage[9], &small, 2);
    float f4 = 1.5f;
    std::memcpy(storage[10], &f4, 4);
    std::memset(indicators, 0, sizeof indicators);
    std::memset(da, 0, SQLDASIZE(sqldaEntries));
    std::memcpy(da->sqldaid, "SQLDA   ", 8);
    da->sqldabc = int32_t(SQLDASIZE(sqldaEntries));
    da->sqln = sqldaEntries;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterWorkFolder("calls");
    for (std::size_t i = 0; i < poolSize; ++i) storage[i] = new unsigned char[pool[i].storage];
    da = sqldaAlloc(sqldaEntries);
    setenv("VANTOR_DB_PATH", fuzz::workFolder().c_str(), 1);
    {
        auto connection = vantor::db::openOrCreate(vantor::db::resolveAlias("SAMPLE"));
        if (!connection.ok()) std::abort();
        const char* setup =
            "CREATE TABLE t (a INTEGER, name VARCHAR(20), price REAL, d DATE, tm TIME)";
        if (!connection.value()->execute(setup).ok()) std::abort();
        const char* rows[] = {
            "INSERT INTO t VALUES (1, 'Ada', 5000.5, '2020-01-02', '08:00:00')",
            "INSERT INTO t VALUES (2, NULL, NULL, NULL, NULL)",
            "INSERT INTO t VALUES (3, 'a name longer than twenty-one', 1e300, '1999-12-31', '23:59:59')",
            "INSERT INTO t VALUES (70000, 'wide', -0.0, 'not a date', 'not a time')",
        };
        for (const char* row : rows)
            if (!connection.value()->execute(row).ok()) std::abort();
    }
    lastSection = fuzz::storeCallsPackage(programId);
    databaseFile = fuzz::workFolder() + "/sample.db";
    pristineFile = fuzz::workFolder() + "/pristine.db";
    std::filesystem::copy_file(databaseFile, pristineFile, std::filesystem::copy_options::overwrite_existing);
    // Two more databases with the same tables and package, for the named
    // connections.
    for (const char* name : {"/first.db", "/other.db"}) {
        otherFiles.push_back(fuzz::workFolder() + name);
        std::filesystem::copy_file(databaseFile, otherFiles.back(), std::filesystem::copy_options::overwrite_existing);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz::workFolder().empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    initialValues();
    fuzz::ByteReader in(std::string_view(reinterpret_cast<const char*>(data), size));
    // Each call takes at least two bytes; a cap keeps one input quick.
    static const bool trace = std::getenv("VANTOR_FUZZ_TRACE") != nullptr;
    for (std::size_t calls = 0; calls < size / 2 && calls < 200; ++calls) {
        runCall(in);
        if (trace) std::fprintf(stderr, "call %zu: sqlcode %d %.70s\n", calls, ca.sqlcode, ca.sqlerrmc);
    }
    // Every connection the input made, named ones too, then the files
    // back as they were.
    sqlastrt(programId, nullptr, &ca);
    sqlacall(52, 0, 0, 0, nullptr);
    sqlastop(nullptr);
    sqlestpd(&ca);
    std::error_code ignored;
    std::filesystem::copy_file(pristineFile, databaseFile, std::filesystem::copy_options::overwrite_existing, ignored);
    for (const std::string& file : otherFiles)
        std::filesystem::copy_file(pristineFile, file, std::filesystem::copy_options::overwrite_existing, ignored);
    return 0;
}
