// Connection URIs as the PostgreSQL backend reads them before libpq does:
// what passes on to libpq, the deadline parameter taken out, and URIs that
// cannot be used, whose messages never repeat a password in any form.
#include <gtest/gtest.h>

#include <string>

#include "db/postgres_uri.h"
#include "pg_fixture.h"

namespace vantor::db {
namespace {

bool known(std::string_view name) {
    return name == "host" || name == "user" || name == "password" || name == "sslmode" || name == "sslpassword" ||
           name == "connect_timeout";
}

TEST(PgUriTest, SoundUrisPassWithoutTheDeadlineParameter) {
    struct Case {
        std::string uri, libpq;
        int deadline;
        std::vector<std::string> secrets;
    };
    const Case cases[] = {
        {"postgresql://app@db.example.com:5432/sample?sslmode=require",
         "postgresql://app@db.example.com:5432/sample?sslmode=require", 60, {}},
        {"postgres:///sample?host=/var/run/postgresql", "postgres:///sample?host=/var/run/postgresql", 60, {}},
        {"postgresql://app:Pa%21ss@h1:5432,h2/db?vantor_deadline=5&sslmode=require",
         "postgresql://app:Pa%21ss@h1:5432,h2/db?sslmode=require", 5, {"Pa%21ss", "Pa!ss"}},
        {"postgresql://[::1]:5432/db?vantor_deadline=0", "postgresql://[::1]:5432/db", 0, {}},
        {"postgresql://%2Ftmp%2Fsock/db?password=x%40y&user=u", "postgresql://%2Ftmp%2Fsock/db?password=x%40y&user=u",
         60, {"x%40y", "x@y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto read = pg::readConnectionUri(c.uri, "VANTOR_DB_X", known);
        ASSERT_TRUE(read.ok()) << read.error().message;
        EXPECT_EQ(read->libpqUri, c.libpq);
        EXPECT_EQ(read->deadlineSeconds, c.deadline);
        EXPECT_EQ(read->secrets, c.secrets);
    }
}

TEST(PgUriTest, UnusableUrisAreDescribedWithoutAnyOfTheirText) {
    struct Case {
        std::string uri, words;
    };
    // Each would have come back from libpq with the password in it, or made
    // libpq take part of the password for a host, port or user name.
    const Case cases[] = {
        {"postgresql://app:Pa%zzW0rd@dbhost9/db", "a % is not followed by two hex digits"},
        {"postgresql://app:Pa%2W0rd", "a % is not followed by two hex digits"},
        {"postgresql://app:Pa@W0rd@dbhost9/db", "the host part holds an @"},
        {"postgresql://app:Pa/W0rd@dbhost9/db", "a port is not a number"},
        {"postgresql://app:Pa W0rd@dbhost9/db", "it holds a blank"},
        {"postgresql://dbhost9/db?Pa55W0rd", "a parameter after the ? has no ="},
        {"postgresql://dbhost9?password=Pa@W0rd", "an @ stands among the parameters"},
        {"postgresql://dbhost9/db?pasword=W0rd", "\"pasword\" is not a parameter the PostgreSQL client knows"},
        {"postgresql://dbhost9/db?vantor_deadline=soon", "vantor_deadline takes a whole number of seconds"},
        {"postgresql://app:W0rd%00@dbhost9/db", "it holds %00"},
        {"mysql://app:W0rd@dbhost9/db", "it does not begin with postgresql:// or postgres://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        auto read = pg::readConnectionUri(c.uri, "VANTOR_DB_X", known);
        ASSERT_FALSE(read.ok());
        const std::string& message = read.error().message;
        EXPECT_EQ(read.error().sqlstate, "08001");
        EXPECT_NE(message.find("VANTOR_DB_X holds no usable PostgreSQL connection URI: " + c.words),
                  std::string::npos) << message;
        EXPECT_EQ(message.find("W0rd"), std::string::npos) << message;
        EXPECT_EQ(message.find("dbhost9"), std::string::npos) << message;
    }
}

TEST(PgUriTest, MaskingCoversEveryOccurrenceOfEveryForm) {
    EXPECT_EQ(pg::masked("user \"a\" password \"Pa!ss\" (Pa%21ss) Pa!ss", {"Pa%21ss", "Pa!ss"}),
              "user \"a\" password \"****\" (****) ****");
    EXPECT_EQ(pg::masked("nothing secret", {}), "nothing secret");
}

// Through open(), as vprep, vbind, vschema and the run-time call it: the
// same URIs, and one that parses but names no server, give messages
// without the password; none of them hangs.
TEST(PgUriTest, OpenNeverRepeatsAPassword) {
    setenv("VANTOR_DB_SECRETIVE", "postgresql://app:Pa%zzW0rd@localhost/db", 1);
    const Target target = resolveAlias("secretive");
    EXPECT_EQ(target.backend, Backend::Postgres);
    auto opened = open(target);
    ASSERT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().message.find("W0rd"), std::string::npos) << opened.error().message;
    EXPECT_NE(opened.error().message.find("VANTOR_DB_SECRETIVE"), std::string::npos) << opened.error().message;

    // A URI of another scheme, or an upper-case one, is never taken for a
    // SQLite file (whose path messages show).
    setenv("VANTOR_DB_SECRETIVE", "POSTGRESQL://app:W0rd@/db?host=/nonexistent/folder", 1);
    EXPECT_EQ(resolveAlias("secretive").location, "postgresql://app:W0rd@/db?host=/nonexistent/folder");
    setenv("VANTOR_DB_SECRETIVE", "pgsql://app:W0rd@host/db", 1);
    EXPECT_EQ(resolveAlias("secretive").backend, Backend::Postgres);
    unsetenv("VANTOR_DB_SECRETIVE");

    // libpq's words about a password it sent are masked in both forms.
    for (const char* uri : {"postgresql://app:W0rd%21@/db?host=/nonexistent/W0rd!",
                            "postgresql:///db?host=/nonexistent/W0rd%21&password=W0rd%21"}) {
        SCOPED_TRACE(uri);
        auto failed = open(vantor::testing::postgresTarget(uri));
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().message.find("W0rd"), std::string::npos) << failed.error().message;
    }
}

}  // namespace
}  // namespace vantor::db
