// A test with a fresh database of its own on the PostgreSQL test server,
// open as `db`, with the helpers of the SQLite tests; skipped when no
// server is configured.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "temp_database.h"
#include "tests/support/pg_database.h"

namespace vantor::db::testing {

class PgTest : public DatabaseTest {
protected:
    void SetUp() override {
        VANTOR_NEED_POSTGRES();
        server = std::make_unique<vantor::testing::PgDatabase>();
        ASSERT_TRUE(server->ok()) << server->error();
        target = server->target();
        auto opened = open(target);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        db = std::move(*opened);
    }
    // The connection goes before its database is dropped.
    void TearDown() override { db.reset(); }

    std::unique_ptr<vantor::testing::PgDatabase> server;
};

}  // namespace vantor::db::testing
