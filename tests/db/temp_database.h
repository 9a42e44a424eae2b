// A fresh SQLite database file in a temporary folder per test, removed
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"

namespace vantor::db::testing {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantor-db-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline Target fileTarget(const std::filesystem::path& path, std::string alias = "TEST") {
    Target target;
    target.alias = std::move(alias);
    target.location = path.string();
    return target;
}

// A test with an empty database `test.db` open as `db`.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        target = fileTarget(folder.path() / "test.db");
        auto opened = openOrCreate(target);
        ASSERT_TRUE(opened.ok()) << opened.error().message;
        db = std::move(*opened);
    }

    // Runs SQL that must succeed.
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

    // The integers a cursor's first column gives until its end; -1 for an
    // error.
    static std::vector<int64_t> rest(Cursor& cursor) {
        std::vector<int64_t> values;
        while (true) {
            auto row = cursor.fetch();
            if (!row.ok()) {
                values.push_back(-1);
                break;
            }
            if (!*row) break;
            values.push_back(cursor.integer(0));
        }
        return values;
    }

    // A second connection to the same file.
    std::unique_ptr<Connection> another() {
        auto opened = open(target);
        EXPECT_TRUE(opened.ok()) << opened.error().message;
        return opened.ok() ? std::move(*opened) : nullptr;
    }

    TempFolder folder;
    Target target;
    std::unique_ptr<Connection> db;
};

}  // namespace vantor::db::testing
