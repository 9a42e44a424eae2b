// Opening databases: nothing is created by accident, and every failure to
// open is a clear error.
#include <gtest/gtest.h>

#include <fstream>

#ifdef VANTOR_WITH_POSTGRES
#include <dlfcn.h>

#include "db/postgres_loader.h"
#endif

#include "temp_database.h"

namespace vantor::db {
namespace {

using testing::fileTarget;
using testing::TempFolder;

TEST(OpenTest, MissingDatabaseIsReportedAndNotCreated) {
    TempFolder folder;
    const auto path = folder.path() / "nothere.db";
    auto opened = open(fileTarget(path, "NOTHERE"));
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().kind, ErrorKind::DatabaseMissing);
    EXPECT_NE(opened.error().message.find("NOTHERE"), std::string::npos) << opened.error().message;
    EXPECT_NE(opened.error().message.find(path.string()), std::string::npos) << opened.error().message;
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(OpenTest, OpenOrCreateMakesTheFileAndOpenFindsIt) {
    TempFolder folder;
    const auto target = fileTarget(folder.path() / "new.db");
    {
        auto created = openOrCreate(target);
        ASSERT_TRUE(created.ok()) << created.error().message;
        ASSERT_TRUE((*created)->execute("CREATE TABLE t (a INTEGER)").ok());
    }
    auto opened = open(target);
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ((*opened)->backend(), Backend::Sqlite);
    EXPECT_TRUE((*opened)->prepare("SELECT a FROM t").ok());
}

TEST(OpenTest, UnusableFilesAreErrors) {
    TempFolder folder;
    const auto garbage = folder.path() / "garbage.db";
    std::ofstream(garbage) << "this is not a database file, just text that is long enough to have a header";
    std::filesystem::create_directory(folder.path() / "folder.db");

    struct Case {
        const char* name;
        std::filesystem::path path;
        ErrorKind kind;
    };
    const Case cases[] = {
        {"text file", garbage, ErrorKind::Other},
        {"folder", folder.path() / "folder.db", ErrorKind::DatabaseMissing},
        {"empty location", "", ErrorKind::DatabaseMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool create : {false, true}) {
            auto opened = create ? openOrCreate(fileTarget(c.path)) : open(fileTarget(c.path));
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().kind, c.kind) << opened.error().message;
            EXPECT_EQ(opened.error().sqlstate.size(), 5u);
        }
    }
}

TEST(OpenTest, PostgresTargetWithoutSupportNamesNoSecret) {
#ifndef VANTOR_WITH_POSTGRES
    Target target;
    target.alias = "REMOTE";
    target.backend = Backend::Postgres;
    target.location = "postgresql://user:secret@localhost/db";
    auto opened = open(target);
    ASSERT_FALSE(opened.ok());
    EXPECT_NE(opened.error().message.find("PostgreSQL"), std::string::npos);
    EXPECT_EQ(opened.error().message.find("secret"), std::string::npos) << opened.error().message;
#else
    GTEST_SKIP() << "built with PostgreSQL";
#endif
}

#ifdef VANTOR_WITH_POSTGRES
// The client library comes in with the first PostgreSQL target only: a
// program working on SQLite starts without it.
TEST(OpenTest, SqliteLeavesThePostgresClientUnloaded) {
    TempFolder folder;
    auto opened = openOrCreate(fileTarget(folder.path() / "plain.db"));
    ASSERT_TRUE(opened.ok()) << opened.error().message;
    EXPECT_EQ(dlopen(postgresClientLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(dlopen(postgresPluginLibrary, RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST(OpenTest, MissingPostgresLibrariesAreNamed) {
    struct Case {
        const char* client;
        const char* plugin;
        std::vector<std::string> named;
    } cases[] = {
        {"libvantor-test-no-such-client.so.5", postgresPluginLibrary,
         {"REMOTE", "PostgreSQL client library", "Debian package libpq5"}},
        {postgresClientLibrary, "libvantor-test-no-such-plugin.so", {"REMOTE", "libvantor-test-no-such-plugin.so"}},
        // A library that is there but is not our plug-in.
        {postgresClientLibrary, postgresClientLibrary, {"REMOTE", "of another build"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.plugin);
        auto loaded = loadPostgresBackendFrom("REMOTE", c.client, c.plugin);
        ASSERT_FALSE(loaded.ok());
        EXPECT_EQ(loaded.error().sqlstate, "08001");
        for (const std::string& word : c.named)
            EXPECT_NE(loaded.error().message.find(word), std::string::npos) << loaded.error().message;
    }
}
#endif

}  // namespace
}  // namespace vantor::db
