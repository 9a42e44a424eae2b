// Fuzz harness: vprep as users run it, the precompiler over the real
// services and a SQLite database, so that what one side makes of a
// statement is checked against what the other side makes of it.
//
// The input is up to three source files separated by NUL bytes (a.sqc,
// b.sqh, c.sqc), precompiled with /B against the database SAMPLE, which
// LLVMFuzzerInitialize creates with two tables.  Whatever the program's
// statements do, the database must come out of every run with the same
// tables and no rows in them (only the package tables may change).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/db.h"
#include "fuzz_bytes.h"
#include "work_folder.h"

namespace {

const char* const fileNames[] = {"a.sqc", "b.sqh", "c.sqc"};
std::string databaseFolder;
std::unique_ptr<vantor::db::Connection> observer;
std::string schemaAtStart;

// The user tables and how many rows they hold, as one text.
std::string schemaAndRows() {
    auto statement = observer->prepare(
        "SELECT group_concat(name || ':' || sql, ';') || '/' || (SELECT count(*) FROM t) || '/' || "
        "(SELECT count(*) FROM staff) FROM sqlite_master WHERE name NOT LIKE 'vantor%'");
    if (!statement.ok()) return "schema unreadable: " + statement.error().message;
    auto row = statement.value()->step();
    if (!row.ok() || !row.value()) return "schema unreadable";
    return std::string(statement.value()->text(0));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::enterWorkFolder("vprep");
    // The database lives beside the sources' folder, which every run empties.
    databaseFolder = fuzz::workFolder() + "-db";
    std::filesystem::create_directories(databaseFolder);
    setenv("VANTOR_DB_PATH", databaseFolder.c_str(), 1);
    auto connection = vantor::db::openOrCreate(vantor::db::resolveAlias("SAMPLE"));
    if (!connection.ok()) std::abort();
    observer = std::move(connection.value());
    const char* schema[] = {
        "CREATE TABLE t (a INTEGER, b INTEGER, name TEXT, price REAL, d DATE, tm TIME)",
        "CREATE TABLE staff (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, dept SMALLINT, hired DATE)",
    };
    for (const char* sql : schema)
        if (!observer->execute(sql).ok()) std::abort();
    schemaAtStart = schemaAndRows();
    std::atexit([] {
        observer.reset();
        std::error_code ignored;
        if (std::getenv("VANTOR_FUZZ_KEEP") == nullptr) std::filesystem::remove_all(databaseFolder, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (fuzz::workFolder().empty()) LLVMFuzzerInitialize(nullptr, nullptr);
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> pieces = fuzz::splitBytes(input, '\0');
    fuzz::emptyWorkFolder();
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i) fuzz::writeFile(fileNames[i], pieces[i]);
    fuzz::runPrecompiler({"vprep", "a.sqc", "SAMPLE", "/B"});

    std::string after = schemaAndRows();
    if (after != schemaAtStart) {
        std::fprintf(stderr, "the precompilation changed the database:\n  before: %s\n  after:  %s\n",
                     schemaAtStart.c_str(), after.c_str());
        std::abort();
    }
    return 0;
}
