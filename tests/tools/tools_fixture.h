// A fresh database per test for the bind tool's tests: a SQLite file in a
// temporary folder, or a database of its own on the PostgreSQL test server
// (skipped without one).  The alias TOOLS leads to it, so the programs'
// own entry points can be run on it too.  Also a small payroll package
// whose sections cover every kind the checker looks at.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "db/db.h"
#include "db/package.h"
#include "db/temp_database.h"
#include "support/pg_database.h"

namespace vantor::tools::testing {

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "Sqlite" : "Postgres";
}

using db::testing::TempFolder;

inline const char* const staffTable =
    "CREATE TABLE staff (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, salary DOUBLE PRECISION)";

class ToolsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres) {
            VANTOR_NEED_POSTGRES();
            server = std::make_unique<vantor::testing::PgDatabase>();
            ASSERT_TRUE(server->ok()) << server->error();
            target = server->target("TOOLS");
        } else {
            target.alias = "TOOLS";
            target.location = (folder.path() / "tools.db").string();
        }
        setenv("VANTOR_DB_TOOLS", target.location.c_str(), 1);
        auto opened = db::openOrCreate(target);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        db = std::move(*opened);
        run(staffTable);
    }

    void TearDown() override { unsetenv("VANTOR_DB_TOOLS"); }

    void run(std::string_view sql) {
        db::Status status = db->execute(sql);
        ASSERT_TRUE(status.ok()) << sql << ": " << status.error().message;
    }

    // Whether a table of that name exists, asked by preparing a query on it.
    bool hasTable(const std::string& name) { return db->prepare("SELECT * FROM " + name).ok(); }

    TempFolder folder;
    std::unique_ptr<vantor::testing::PgDatabase> server;
    db::Target target;
    std::unique_ptr<db::Connection> db;
};

inline db::HostVariable hostVariable(std::string name, uint16_t sqlType, uint16_t length) {
    return db::HostVariable{std::move(name), sqlType, length, false};
}

inline db::Section section(uint16_t number, db::SectionKind kind, uint32_t line, std::string sql,
                           std::string statement, std::vector<db::HostVariable> inputs = {},
                           std::vector<db::HostVariable> outputs = {}) {
    db::Section s;
    s.number = number;
    s.kind = kind;
    s.sourceLine = line;
    s.sql = std::move(sql);
    s.statement = std::move(statement);
    s.inputs = std::move(inputs);
    s.outputs = std::move(outputs);
    s.readOnly = false;  // the checker sets it
    return s;
}

// A cursor, a SELECT INTO, an UPDATE, the program's own table and an
// INSERT into it, as a precompilation against staffTable makes them.
inline db::Package payrollPackage(std::string token = "0123456789abcdef") {
    using K = db::SectionKind;
    const auto id = hostVariable("id", 496, 4);
    const auto name = hostVariable("name", 460, 21);
    const auto salary = hostVariable("salary", 480, 8);
    db::Package package;
    package.programName = "PAYROLL";
    package.token = std::move(token);
    package.options.dateFormat = 3;
    package.createdAt = "2026-01-01T00:00:00Z";
    package.sections = {
        section(1, K::Cursor, 10, "SELECT id, name FROM staff WHERE salary > $1",
                "DECLARE c CURSOR FOR SELECT id, name FROM staff WHERE salary > :salary", {salary}, {id, name}),
        section(2, K::Query, 14, "SELECT salary FROM staff WHERE id = $1",
                "SELECT salary INTO :salary FROM staff WHERE id = :id", {id}, {salary}),
        section(3, K::Modify, 15, "UPDATE staff SET salary = $1 WHERE id = $2",
                "UPDATE staff SET salary = :salary WHERE id = :id", {salary, id}),
        section(4, K::Definition, 20, "CREATE TABLE audit (id INTEGER, note VARCHAR(40))",
                "CREATE TABLE audit (id INTEGER, note VARCHAR(40))"),
        section(5, K::Modify, 21, "INSERT INTO audit (id, note) VALUES ($1, $2)",
                "INSERT INTO audit (id, note) VALUES (:id, :name)", {id, name}),
    };
    package.sections[0].cursorName = "C";
    return package;
}

}  // namespace vantor::tools::testing
