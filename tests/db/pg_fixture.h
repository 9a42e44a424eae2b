// A test with a fresh database of its own on the PostgreSQL test server,
// open as `db`; skipped when no server is configured.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/db.h"
#include "tests/support/pg_database.h"

namespace vantor::db::testing {

class PgTest : public ::testing::Test {
protected:
    void SetUp() override {
        VANTOR_NEED_POSTGRES();
        server = std::make_unique<vantor::testing::PgDatabase>();
        ASSERT_TRUE(server->ok()) << server->error();
        auto opened = open(server->target());
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        db = std::move(*opened);
    }

    void run(std::string_view sql) {
        Status status = db->execute(sql);
        ASSERT_TRUE(status.ok()) << sql << ": " << status.error().message;
    }

    std::unique_ptr<Statement> prepared(std::string_view sql) {
        auto statement = db->prepare(sql);
        EXPECT_TRUE(statement.ok()) << sql << ": " << statement.error().message;
        return statement.ok() ? std::move(*statement) : nullptr;
    }

    // The single integer a query gives, -1 on any failure.
    int64_t scalar(std::string_view sql) {
        auto statement = prepared(sql);
        if (!statement) return -1;
        auto row = statement->step();
        if (!row.ok() || !*row) return -1;
        return statement->integer(0);
    }

    std::unique_ptr<Connection> another() {
        auto opened = open(server->target());
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return opened.ok() ? std::move(*opened) : nullptr;
    }

    std::unique_ptr<vantor::testing::PgDatabase> server;
    std::unique_ptr<Connection> db;
};

}  // namespace vantor::db::testing
