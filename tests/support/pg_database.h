// Tests that need a PostgreSQL server: the server comes from
// VANTOR_TEST_PG_URI (scripts/pg-start prints it, .ci/run sets it), and
// each test gets a database of its own there, dropped when the test ends.
// Without the variable such tests are skipped with a message; with it, a
// server that cannot be reached fails them.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <random>
#include <string>

#include "db/db.h"

namespace vantor::testing {

inline std::string testServerUri() {
    const char* uri = std::getenv("VANTOR_TEST_PG_URI");
    return uri != nullptr ? uri : "";
}

// Skips the current test when no server is configured.
#define VANTOR_NEED_POSTGRES()                                                                             \
    do {                                                                                                   \
        if (::vantor::testing::testServerUri().empty())                                                    \
            GTEST_SKIP() << "needs a PostgreSQL server: set VANTOR_TEST_PG_URI (eval \"$(scripts/pg-start)\")"; \
    } while (0)

// The URI with its database replaced by `database`.
inline std::string withDatabase(const std::string& uri, const std::string& database) {
    size_t scheme = uri.find("://");
    size_t pathStart = scheme == std::string::npos ? 0 : uri.find_first_of("/?", scheme + 3);
    if (pathStart == std::string::npos) return uri + "/" + database;
    size_t pathEnd = uri.find('?', pathStart);
    if (pathEnd == std::string::npos) pathEnd = uri.size();
    return uri.substr(0, pathStart) + "/" + database + uri.substr(pathEnd);
}

inline db::Target postgresTarget(const std::string& uri, std::string alias = "TEST") {
    db::Target target;
    target.alias = std::move(alias);
    target.backend = db::Backend::Postgres;
    target.location = uri;
    return target;
}

// A database of its own on the test server for one test.
class PgDatabase {
public:
    PgDatabase() {
        static std::atomic<int> counter{0};
        std::random_device random;
        name_ = "vt_" + std::to_string(getpid()) + "_" + std::to_string(counter++) + "_" +
                std::to_string(random() % 100000);
        auto admin = db::open(postgresTarget(testServerUri()));
        if (!admin.ok()) {
            error_ = "cannot reach the test server: " + admin.error().message;
            return;
        }
        if (db::Status created = (*admin)->execute("CREATE DATABASE " + name_); !created.ok()) {
            error_ = "cannot create a test database: " + created.error().message;
            return;
        }
        uri_ = withDatabase(testServerUri(), name_);
    }
    ~PgDatabase() {
        if (uri_.empty()) return;
        auto admin = db::open(postgresTarget(testServerUri()));
        if (admin.ok()) (void)(*admin)->execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    }
    PgDatabase(const PgDatabase&) = delete;
    PgDatabase& operator=(const PgDatabase&) = delete;

    bool ok() const { return !uri_.empty(); }
    const std::string& error() const { return error_; }
    const std::string& uri() const { return uri_; }
    const std::string& name() const { return name_; }
    db::Target target(std::string alias = "TEST") const { return postgresTarget(uri_, std::move(alias)); }

private:
    std::string name_, uri_, error_;
};

}  // namespace vantor::testing
