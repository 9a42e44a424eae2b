// A test of the five service calls against a real SQLite database made in
// a temporary folder.  Statements are written as in a source file (":name"
// references); the harness prepares them as the precompiler does (names
// blanked, one TokenArray entry per ':' outside literals, undeclared names
// declared without a type) and calls the services as the precompiler does.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "db/temp_database.h"
#include "interface/services.h"

namespace vantor::services::testing {

struct Compiled {
    int32_t sqlcode = 0;
    std::string message;  // sqlaintp_api's text when sqlcode is not 0
    std::vector<TaskEntry> tasks;
    std::vector<uint32_t> uses;
    std::vector<TokenEntry> tokens;
    uint16_t section = 0;
    uint16_t statementType = 0;
};

class ServicesTest : public ::testing::Test {
protected:
    // The sample schema every test starts from.
    static constexpr const char* schema =
        "CREATE TABLE staff(id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, dept INTEGER, salary REAL,"
        " hired DATE);"
        "CREATE TABLE dept(id INTEGER PRIMARY KEY, title TEXT);"
        "INSERT INTO staff VALUES (1, 'Ada', 10, 5000.0, '2020-01-02');";

    void SetUp() override;
    void TearDown() override;

    // sqlainit with the options the precompiler passes without any.
    int32_t start(const std::string& program = "prog.sqc", const std::string& alias = "SAMPLE",
                  const std::string& bindFile = "", std::vector<OptionEntry> options = {{1, 0}, {2, 1}, {3, 1}});
    // sqlaahvr for the next ID; returns the sqlcode.
    int32_t declare(const std::string& name, uint16_t sqlType, uint16_t length, uint16_t location = 0);
    Compiled compile(const std::string& statement, uint32_t line = 1);
    // sqlafini; the bytes it sets are in `ca`.
    int32_t finish(uint16_t saveFlag = 1);
    std::string message(int width = 60, int bufferSize = 256);

    // A connection of the test's own to the sample database.
    std::unique_ptr<db::Connection> connect();
    std::string path(const std::string& file) const { return (folder.path() / file).string(); }

    db::testing::TempFolder folder;
    struct sqlca ca {};
    unsigned char programId[40] = {};
    bool running = false;

private:
    std::map<std::string, int32_t> ids_;
    int32_t nextId_ = 0;
    TaskArray* tasks_ = nullptr;
    TokenArray* tokens_ = nullptr;
};

// Started against the sample database, with x (int), name (char[21]) and ni
// (short) declared as IDs 1 to 3.
class StartedServicesTest : public ServicesTest {
protected:
    void SetUp() override;
};

}  // namespace vantor::services::testing
