// The PostgreSQL backend carried in a program itself, as vprep carries it:
// libpq is loaded by the first PostgreSQL target only and reached through
// its table of functions, the plug-in is never loaded, and a client library
// that is missing or lacks a function is named.  This program links the
// backend's objects and no libpq; the contract tests of statements,
// cursors, transactions and the package store run through it as well.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/postgres_loader.h"
#include "temp_database.h"
#include "tests/support/pg_database.h"

namespace vantor::db {
namespace {

TEST(PostgresBuiltinTest, OnlyTheClientLibraryIsLoadedAndOnlyByAPostgresTarget) {
    ASSERT_NE(&loadBuiltinPostgresBackend, nullptr) << "the program carries the backend";
    testing::TempFolder folder;
    auto sqlite = openOrCreate(testing::fileTarget(folder.path() / "plain.db"));
    ASSERT_TRUE(sqlite.ok()) << sqlite.error().message;
    EXPECT_EQ(dlopen(postgresClientLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);

    VANTOR_NEED_POSTGRES();
    auto server = open(vantor::testing::postgresTarget(vantor::testing::testServerUri()));
    ASSERT_TRUE(server.ok()) << server.error().message;
    auto row = (*server)->prepare("SELECT 41 + 1");
    ASSERT_TRUE(row.ok()) << row.error().message;
    auto stepped = (*row)->step();
    ASSERT_TRUE(stepped.ok() && *stepped);
    EXPECT_EQ((*row)->integer(0), 42);
    void* client = dlopen(postgresClientLibrary, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(client, nullptr);
    if (client != nullptr) dlclose(client);
    EXPECT_EQ(dlopen(postgresPluginLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(PostgresBuiltinTest, AMissingOrForeignClientLibraryIsNamed) {
    struct Case {
        const char* client;
        std::vector<std::string> named;
    } cases[] = {
        {"libvantor-test-no-such-client.so.5",
         {"REMOTE", "PostgreSQL client library libvantor-test-no-such-client.so.5", "Debian package libpq5"}},
        // A library that is there but is no libpq: the first function it
        // lacks is named.
        {"libsqlite3.so.0", {"REMOTE", "libsqlite3.so.0 lacks PQclear", "Debian package libpq5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        auto loaded = loadBuiltinPostgresBackendFrom("REMOTE", c.client);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().sqlstate, "08001");
        for (const std::string& word : c.named)
            EXPECT_NE(loaded.error().message.find(word), std::string::npos) << loaded.error().message;
    }
}

}  // namespace
}  // namespace vantor::db
