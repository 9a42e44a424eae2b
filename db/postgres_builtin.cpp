// The PostgreSQL backend carried in the program itself (vprep), with libpq
// reached through the table of db/libpq_table.h instead of the plug-in.
// Nothing of C++ then crosses from one library into another: the program,
// linked with its own copy of the C++ run-time (-static-libstdc++), calls
// the backend in the same copy, and the backend calls libpq, a C library,
// through plain function pointers.  The plug-in, with its own C++ objects
// (strings, results, virtual connections) handed across its table, is for
// programs and libraries that share the system's libstdc++.so (the
// run-time library, the tools).
//
// Compiled with db/libpq_table.h included first, as the backend's sources.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "db/postgres.h"
#include "db/postgres_loader.h"

VantorLibpqTable vantor_libpq;

namespace vantor::db {

namespace {

Error clientError(const std::string& alias, const char* client, const std::string& why) {
    // The URI is not repeated: it may hold a password.
    return Error{ErrorKind::Other, "08001",
                 "database " + alias + " is a PostgreSQL database: the PostgreSQL client library " + client + " " +
                     why};
}

// Fills `table` from the library: false, with the name of the first
// function it lacks, when it is not a libpq this backend can use.
bool fillTable(void* library, VantorLibpqTable& table, const char*& missing) {
#define VANTOR_LIBPQ_FILL(name)                                                         \
    table.fn_##name = reinterpret_cast<decltype(table.fn_##name)>(dlsym(library, #name)); \
    if (table.fn_##name == nullptr) {                                                   \
        missing = #name;                                                                \
        return false;                                                                   \
    }
    VANTOR_LIBPQ_FUNCTIONS(VANTOR_LIBPQ_FILL)
#undef VANTOR_LIBPQ_FILL
    return true;
}

constexpr PostgresBackend builtinBackend = {postgresBackendVersion, sizeof(Target), sizeof(Error), &openPostgres,
                                            &dropPostgresDatabase};

}  // namespace

Result<const PostgresBackend*> loadBuiltinPostgresBackendFrom(const std::string& alias, const char* client) {
    void* library = dlopen(client, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        return clientError(alias, client,
                           std::string("cannot be loaded; install it (Debian package libpq5): ") +
                               (why != nullptr ? why : "unknown reason"));
    }
    // Filled aside and taken over whole, so that a library that fails
    // leaves the table as it was.
    VantorLibpqTable table{};
    const char* missing = "";
    if (!fillTable(library, table, missing)) {
        dlclose(library);
        return clientError(alias, client,
                           std::string("lacks ") + missing + "; install libpq 14 or later (Debian package libpq5)");
    }
    vantor_libpq = table;
    return &builtinBackend;
}

Result<const PostgresBackend*> loadBuiltinPostgresBackend(const std::string& alias) {
    // Only a success is kept: a later attempt may find what was missing.
    // libpq stays loaded for the process, as its connections run its code.
    static std::mutex lock;
    static bool loaded = false;
    std::lock_guard<std::mutex> hold(lock);
    if (loaded) return &builtinBackend;
    auto backend = loadBuiltinPostgresBackendFrom(alias, postgresClientLibrary);
    if (backend) loaded = true;
    return backend;
}

}  // namespace vantor::db
