// The package store: round trips, replacement, absence, failed stores and
// damaged tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "db/package.h"
#include "db/package_tables.h"
#include "db/section_kind_names.h"
#include "backend_fixture.h"

namespace vantor::db {
namespace {

// Everything a package holds, as text, so a mismatch shows where it is.
std::string dump(const Package& p) {
    std::ostringstream out;
    const PackageOptions& o = p.options;
    out << p.programName << ' ' << p.token << ' ' << p.createdAt << " options " << o.dateFormat << ','
        << o.isolation << ',' << o.blocking << ',' << o.option2 << ',' << o.option3 << '\n';
    for (const Section& s : p.sections) {
        out << "section " << s.number << " kind " << int(s.kind) << " line " << s.sourceLine << " cursor '"
            << s.cursorName << "' hold " << s.withHold << " ro " << s.readOnly << " blocks " << s.blocks << "\n  sql " << s.sql
            << "\n  statement " << s.statement << '\n';
        for (const auto* list : {&s.inputs, &s.outputs})
            for (const HostVariable& v : *list)
                out << (list == &s.inputs ? "  in " : "  out ") << v.name << ' ' << v.sqlType << ' ' << v.length
                    << ' ' << v.hasIndicator << '\n';
    }
    return out.str();
}

Package samplePackage(std::string name, std::string token) {
    Package p;
    p.programName = std::move(name);
    p.token = std::move(token);
    p.createdAt = "2026-12-22T01:00:00Z";
    p.options = {1, 2, 0, 7, 4000000000u};
    Section query;
    query.number = 1;
    query.kind = SectionKind::Query;
    query.sql = "SELECT name, salary FROM staff WHERE id = $1 AND dept = 'O''Neil \xc3\xa9'";
    query.statement = "SELECT name, salary INTO :name, :salary :ind FROM staff WHERE id = :id AND dept = 'O''Neil \xc3\xa9'";
    query.sourceLine = 4000000000u;
    query.inputs = {{"id", 496, 4, false}};
    // A name with the characters the stored list uses between fields.
    query.outputs = {{"name", 460, 21, false}, {"salary", 480, 8, true}, {"odd 1:x;", 496, 4, false}};
    Section cursor;
    cursor.number = 2;
    cursor.kind = SectionKind::Cursor;
    cursor.sql = "SELECT id FROM staff WHERE dept = $1 AND job = $2";
    cursor.statement = "DECLARE c1 CURSOR WITH HOLD FOR SELECT id FROM staff WHERE dept = :d AND job = :j";
    cursor.sourceLine = 12;
    cursor.inputs = {{"d", 452, 3, true}, {"j", 500, 2, false}};
    cursor.cursorName = "C1";
    cursor.withHold = true;
    cursor.blocks = true;
    Section update;
    update.number = 5;
    update.kind = SectionKind::Modify;
    update.sql = "UPDATE staff SET salary = salary * 2";
    update.statement = update.sql;
    update.sourceLine = 30;
    update.readOnly = false;
    p.sections = {query, cursor, update};
    return p;
}

// The same tests run on both backends.
using StoreFixture = testing::BackendTest;

class PackageStoreTest : public StoreFixture {
protected:
    void store(const Package& package) {
        Status status = storePackage(*db, package);
        ASSERT_TRUE(status.ok()) << status.error().message;
    }

    std::string loaded(const std::string& program) {
        auto result = loadPackage(*db, program);
        if (!result.ok()) return "error: " + result.error().message;
        return *result ? dump(**result) : "none";
    }

    int64_t rowsOf(const std::string& table) { return scalar("SELECT count(*) FROM " + table); }

    // Tables and schemas in the database besides the backend's own catalog.
    int64_t objectCount() {
        if (db->backend() == Backend::Postgres)
            return scalar("SELECT (SELECT count(*) FROM pg_tables WHERE schemaname NOT IN ('pg_catalog',"
                          " 'information_schema')) + (SELECT count(*) FROM pg_namespace WHERE nspname = 'vantor')");
        return scalar("SELECT count(*) FROM sqlite_master");
    }
};

// Every kind, the last one included, has a name of its own that reads back
// as the kind: the package tables and the bind file both spell kinds so.
TEST(SectionKindNames, EveryKindHasANameOfItsOwn) {
    std::set<std::string_view> names;
    for (int value = int(SectionKind::Query); value <= int(SectionKind::Call); ++value) {
        const SectionKind kind = SectionKind(value);
        SCOPED_TRACE(value);
        const std::string_view name = sectionKindName(kind);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(sectionKindNamed(name), kind);
    }
    EXPECT_EQ(sectionKindNamed("question"), std::nullopt);
}

TEST_F(PackageStoreTest, RoundTripsEveryField) {
    const Package first = samplePackage("PAYROLL", "0123456789abcdef");
    Package empty;
    empty.programName = "EMPTY";
    empty.token = "fedcba9876543210";
    store(first);
    store(empty);

    EXPECT_EQ(loaded("PAYROLL"), dump(first));
    EXPECT_EQ(loaded("EMPTY"), dump(empty));
    EXPECT_EQ(loaded("payroll"), "none");  // names are stored upper case and matched exactly

    auto all = loadAllPackages(*db);
    ASSERT_TRUE(all.ok()) << all.error().message;
    ASSERT_EQ(all->size(), 2u);
    EXPECT_EQ(dump((*all)[0]), dump(empty));
    EXPECT_EQ(dump((*all)[1]), dump(first));
}

TEST_F(PackageStoreTest, StoringAgainReplacesTheWholePackage) {
    store(samplePackage("PAYROLL", "1111111111111111"));
    store(samplePackage("OTHER", "3333333333333333"));
    Package second = samplePackage("PAYROLL", "2222222222222222");
    second.sections.resize(1);
    second.sections[0].outputs.resize(1);
    store(second);

    EXPECT_EQ(loaded("PAYROLL"), dump(second));
    EXPECT_EQ(loaded("OTHER"), dump(samplePackage("OTHER", "3333333333333333")));
    const PackageTables tables = packageTables(db->backend());
    // The older package's three sections are gone: one of PAYROLL, three of OTHER.
    EXPECT_EQ(scalar("SELECT count(*) FROM " + tables.sections), 4);
}

// A package far larger than the page cache the store uses on SQLite comes
// back whole, and the caller's connection keeps its own cache size.
TEST_F(PackageStoreTest, ALargePackageRoundTripsAndTheConnectionKeepsItsCacheSize) {
    const bool sqlite = db->backend() == Backend::Sqlite;
    if (sqlite) run("PRAGMA cache_size = -3000");
    Package large = samplePackage("LARGE", "4444444444444444");
    for (uint16_t n = 6; n < 3000; ++n) {
        Section s = large.sections[n % 3];
        s.number = n;
        s.statement += std::string(1000, char('a' + n % 26));
        large.sections.push_back(s);
    }
    store(large);
    EXPECT_EQ(loaded("LARGE"), dump(large));
    if (sqlite) {
        EXPECT_EQ(scalar("PRAGMA cache_size"), -3000);
    }
}

// On a SQLite database in the write-ahead journal the store commits
// without waiting for a sync (docs/packages.md); the caller's connection
// keeps its own setting.
TEST_F(PackageStoreTest, OnAWriteAheadJournalTheConnectionKeepsItsSyncSetting) {
    if (db->backend() != Backend::Sqlite) GTEST_SKIP() << "SQLite's journal modes";
    ASSERT_TRUE(db->useWriteAheadJournal().ok());
    run("PRAGMA synchronous = EXTRA");
    const Package package = samplePackage("PAYROLL", "5555555555555555");
    store(package);
    EXPECT_EQ(scalar("PRAGMA synchronous"), 3);
    EXPECT_EQ(loaded("PAYROLL"), dump(package));
}

// The connection that stored a package on a write-ahead journal leaves it
// in the journal when it closes; the next connection reads it from there.
TEST_F(PackageStoreTest, APackageLeftInTheWriteAheadJournalIsReadByTheNextConnection) {
    if (db->backend() != Backend::Sqlite) GTEST_SKIP() << "SQLite's journal modes";
    ASSERT_TRUE(db->useWriteAheadJournal().ok());
    const Package package = samplePackage("PAYROLL", "5555555555555555");
    store(package);
    db.reset();
    const std::filesystem::path journal = target.location + "-wal";
    ASSERT_TRUE(std::filesystem::exists(journal));
    EXPECT_GT(std::filesystem::file_size(journal), 0u) << "the store is in the journal, not yet in the database";
    auto next = open(target);
    ASSERT_TRUE(next.ok()) << next.error().message;
    db = std::move(*next);
    EXPECT_EQ(loaded("PAYROLL"), dump(package));
}

TEST_F(PackageStoreTest, LoadingFromADatabaseWithoutPackagesFindsNoneAndCreatesNothing) {
    run("CREATE TABLE staff (id INTEGER)");
    EXPECT_EQ(loaded("PAYROLL"), "none");
    auto all = loadAllPackages(*db);
    ASSERT_TRUE(all.ok());
    EXPECT_TRUE(all->empty());
    EXPECT_EQ(objectCount(), 1);
}

TEST_F(PackageStoreTest, AFailedStoreKeepsTheEarlierPackage) {
    const Package good = samplePackage("PAYROLL", "1111111111111111");
    store(good);
    Package bad = samplePackage("PAYROLL", "2222222222222222");
    bad.sections[1].number = bad.sections[0].number;  // two sections numbered 1

    Status failed = storePackage(*db, bad);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, ErrorKind::Constraint);
    EXPECT_FALSE(db->inTransaction());
    EXPECT_EQ(loaded("PAYROLL"), dump(good));

    Package unnamed = good;
    unnamed.programName.clear();
    EXPECT_FALSE(storePackage(*db, unnamed).ok());
}

TEST_F(PackageStoreTest, InsideTheCallersTransactionTheStoreIsASavepoint) {
    run("CREATE TABLE work (a INTEGER)");
    ASSERT_TRUE(db->begin().ok());
    run("INSERT INTO work VALUES (1)");
    Package bad = samplePackage("PAYROLL", "2222222222222222");
    bad.sections[1].number = bad.sections[0].number;
    ASSERT_FALSE(storePackage(*db, bad).ok());
    // The caller's transaction and its work are still there.
    EXPECT_TRUE(db->inTransaction());
    EXPECT_EQ(scalar("SELECT count(*) FROM work"), 1);

    store(samplePackage("PAYROLL", "1111111111111111"));
    EXPECT_TRUE(db->inTransaction());
    ASSERT_TRUE(db->rollback().ok());
    EXPECT_EQ(loaded("PAYROLL"), "none");
}

TEST_F(PackageStoreTest, TablesOfAnEarlierLayoutAreNamedAsSuch) {
    const PackageTables tables = packageTables(db->backend());
    if (db->backend() == Backend::Postgres) run("CREATE SCHEMA vantor");
    run("CREATE TABLE " + tables.packages + " (program TEXT PRIMARY KEY, token TEXT NOT NULL)");
    run("CREATE TABLE " + tables.sections + " (program TEXT NOT NULL, number INTEGER NOT NULL)");
    run("INSERT INTO " + tables.packages + " VALUES ('PAYROLL', '1111111111111111')");
    Status stored = storePackage(*db, samplePackage("PAYROLL", "2222222222222222"));
    ASSERT_FALSE(stored.ok());
    EXPECT_NE(stored.error().message.find("earlier layout"), std::string::npos) << stored.error().message;
    EXPECT_NE(loaded("PAYROLL").find("earlier layout"), std::string::npos);
    EXPECT_EQ(scalar("SELECT count(*) FROM " + tables.packages), 1);  // nothing lost
}

// Tables stored by the version before packages had the column
// source_path: their packages load with no path (the digest holds, the
// path is not in it), and the next store adds the column.
TEST_F(PackageStoreTest, TablesOfTheVersionBeforeSourcePathLoadAndTakeTheColumn) {
    const PackageTables tables = packageTables(db->backend());
    const Package earlier = samplePackage("PAYROLL", "1111111111111111");
    store(earlier);
    run("ALTER TABLE " + tables.packages + " DROP COLUMN source_path");

    auto load = [&](const std::string& program) {
        auto result = loadPackage(*db, program);
        EXPECT_TRUE(result.ok() && *result) << (result.ok() ? "none" : result.error().message);
        return result.ok() && *result ? **result : Package();
    };
    Package loadedEarlier = load("PAYROLL");
    EXPECT_EQ(dump(loadedEarlier), dump(earlier));
    EXPECT_EQ(loadedEarlier.sourcePath, "");
    EXPECT_EQ(loadedEarlier.digest, packageDigest(loadedEarlier));
    auto head = loadPackageHead(*db, "PAYROLL");
    ASSERT_TRUE(head.ok() && *head) << (head.ok() ? "none" : head.error().message);
    EXPECT_EQ((*head)->token, "1111111111111111");

    Package later = samplePackage("OTHER", "2222222222222222");
    later.sourcePath = "/src/other.sqc";
    store(later);
    EXPECT_EQ(load("OTHER").sourcePath, "/src/other.sqc");
    EXPECT_EQ(load("OTHER").digest, packageDigest(later));
    EXPECT_EQ(load("PAYROLL").sourcePath, "");
    EXPECT_EQ(load("PAYROLL").digest, packageDigest(earlier));
}

// The token of a package's content: the same for the same rows wherever
// they stand and whenever they were stored, another for any change that
// runs differently.
TEST_F(PackageStoreTest, TheContentTokenChangesWithWhatRunsOnly) {
    const Package base = samplePackage("PAYROLL", "1111111111111111");
    auto tokenOf = [](const Package& package) { return packageContentToken(package, SectionVector(package.sections)); };
    const std::string token = tokenOf(base);
    EXPECT_EQ(token.size(), 16u);
    struct Case {
        const char* name;
        void (*change)(Package&);
        bool changesToken;
    };
    const Case cases[] = {
        {"source line", [](Package& p) { p.sections[0].sourceLine += 7; }, false},
        {"time and path", [](Package& p) { p.createdAt = "2030-01-01T00:00:00Z", p.sourcePath = "/x.sqc"; }, false},
        {"stored token", [](Package& p) { p.token = "2222222222222222"; }, false},
        {"program name", [](Package& p) { p.programName = "PAYROLX"; }, true},
        {"SQL text", [](Package& p) { p.sections[0].sql += " "; }, true},
        {"statement", [](Package& p) { p.sections[0].statement += " "; }, true},
        {"host-variable length", [](Package& p) { p.sections[0].outputs.at(0).length += 1; }, true},
        {"host-variable type", [](Package& p) { p.sections[0].outputs.at(0).sqlType = 452; }, true},
        {"indicator", [](Package& p) { p.sections[0].outputs.at(0).hasIndicator ^= true; }, true},
        {"isolation", [](Package& p) { p.options.isolation = 1; }, true},
        {"date format", [](Package& p) { p.options.dateFormat = 2; }, true},
        {"blocking flag", [](Package& p) { p.sections[1].blocks ^= true; }, true},
        {"a section less", [](Package& p) { p.sections.pop_back(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package changed = base;
        c.change(changed);
        EXPECT_EQ(tokenOf(changed) != token, c.changesToken);
    }
}

// What an unchanged rebuild goes by: the stored package read a section at a
// time is this very package only when every field, to the last section's,
// is the same and its rows give back their digest; comparePackages, on the
// package loaded whole, comes to the same answer.
TEST_F(PackageStoreTest, OnlyTheSamePackageWithItsOwnDigestIsTheStoredOne) {
    const PackageTables tables = packageTables(db->backend());
    const std::string lastSection = " WHERE number = 5";
    struct Case {
        const char* name;
        void (*change)(Package&);  // of the package held against the stored one
        std::string damage;        // run on the stored rows
        bool same;
    };
    const Case cases[] = {
        {"the same", [](Package&) {}, "", true},
        {"last statement", [](Package& p) { p.sections.back().statement += " "; }, "", false},
        {"last source line", [](Package& p) { p.sections.back().sourceLine += 1; }, "", false},
        {"last read-only flag", [](Package& p) { p.sections.back().readOnly = true; }, "", false},
        {"last input", [](Package& p) { p.sections.back().inputs = {{"x", 496, 4, false}}; }, "", false},
        {"source path", [](Package& p) { p.sourcePath = "/elsewhere/payroll.sqc"; }, "", false},
        {"token", [](Package& p) { p.token = "2222222222222222"; }, "", false},
        {"a section more", [](Package& p) { p.sections.push_back(p.sections.back()), p.sections.back().number = 6; }, "",
         false},
        {"a section less", [](Package& p) { p.sections.pop_back(); }, "", false},
        // The stored rows changed outside the store, and the package held
        // against them changed alike: equal fields, a digest they do not give.
        {"rows without their digest", [](Package& p) { p.sections.back().sql = "DELETE FROM staff"; },
         "UPDATE " + tables.sections + " SET sql_text = 'DELETE FROM staff'" + lastSection, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Package stored = samplePackage("PAYROLL", "1111111111111111");
        stored.sourcePath = "/src/payroll.sqc";
        store(stored);
        if (!c.damage.empty()) run(c.damage);
        Package held = stored;
        c.change(held);
        auto same = storedPackageIs(*db, held, SectionVector(held.sections));
        ASSERT_TRUE(same.ok()) << same.error().message;
        EXPECT_EQ(*same, c.same);
        auto whole = loadPackage(*db, "PAYROLL");
        ASSERT_TRUE(whole.ok() && *whole);
        EXPECT_EQ((*whole)->digest == packageDigest(**whole) &&
                      comparePackages(held, SectionVector(held.sections), **whole) == PackageDifference::None,
                  c.same);
    }
    const Package other = samplePackage("OTHER", "1111111111111111");
    auto none = storedPackageIs(*db, other, SectionVector(other.sections));
    ASSERT_TRUE(none.ok());
    EXPECT_FALSE(*none);
    // Damaged rows are an error, as a load finds them.
    run("UPDATE " + tables.sections + " SET kind = 'bogus'" + lastSection);
    Package payroll = samplePackage("PAYROLL", "1111111111111111");
    payroll.sourcePath = "/src/payroll.sqc";
    EXPECT_FALSE(storedPackageIs(*db, payroll, SectionVector(payroll.sections)).ok());
}

// Tables stored by the version before sections had the column blocks:
// their packages load (nothing blocks, the digest holds), and the next
// store adds the column without touching them.
TEST_F(PackageStoreTest, TablesOfTheVersionBeforeBlocksLoadAndTakeTheColumn) {
    const PackageTables tables = packageTables(db->backend());
    Package earlier = samplePackage("PAYROLL", "1111111111111111");
    earlier.sections[1].blocks = false;
    store(earlier);
    // The sections table as that version made it, with the rows it stored.
    const std::string old = tables.sections + "_old";
    run("CREATE TABLE " + old + " (section_key " + (db->backend() == Backend::Sqlite ? "INTEGER" : "BIGINT") +
        " PRIMARY KEY, number INTEGER NOT NULL, kind TEXT NOT NULL, sql_text TEXT NOT NULL, statement TEXT NOT NULL,"
        " source_line BIGINT NOT NULL, cursor_name TEXT NOT NULL, with_hold INTEGER NOT NULL,"
        " read_only INTEGER NOT NULL, inputs TEXT NOT NULL, outputs TEXT NOT NULL)");
    run("INSERT INTO " + old + " SELECT section_key, number, kind, sql_text, statement, source_line, cursor_name,"
        " with_hold, read_only, inputs, outputs FROM " + tables.sections);
    run("DROP TABLE " + tables.sections);
    run("ALTER TABLE " + old + " RENAME TO " + tables.sections.substr(tables.sections.find('.') + 1));

    auto load = [&](const std::string& program) {
        auto result = loadPackage(*db, program);
        EXPECT_TRUE(result.ok() && *result) << (result.ok() ? "none" : result.error().message);
        return result.ok() && *result ? **result : Package();
    };
    // Inside a transaction of the caller's, as the run-time loads, which
    // goes on afterwards.
    ASSERT_TRUE(db->begin().ok());
    Package loadedEarlier = load("PAYROLL");
    EXPECT_EQ(dump(loadedEarlier), dump(earlier));
    EXPECT_EQ(loadedEarlier.digest, packageDigest(loadedEarlier));  // as the run-time checks it
    EXPECT_EQ(scalar("SELECT count(*) FROM " + tables.sections), 3);
    ASSERT_TRUE(db->commit().ok());

    const Package later = samplePackage("OTHER", "2222222222222222");
    store(later);
    Package loadedLater = load("OTHER");
    EXPECT_EQ(dump(loadedLater), dump(later));
    EXPECT_TRUE(loadedLater.sections[1].blocks);
    EXPECT_EQ(loadedLater.digest, packageDigest(loadedLater));
    loadedEarlier = load("PAYROLL");
    EXPECT_EQ(dump(loadedEarlier), dump(earlier));
    EXPECT_EQ(loadedEarlier.digest, packageDigest(loadedEarlier));
}

TEST_F(PackageStoreTest, DamagedTablesAreReportedNotTrusted) {
    const PackageTables tables = packageTables(db->backend());
    struct Case {
        const char* name;
        std::string damage;
    };
    const Case cases[] = {
        {"unknown kind", "UPDATE " + tables.sections + " SET kind = 'bogus' WHERE number = 2"},
        {"negative section number", "UPDATE " + tables.sections + " SET number = -1 WHERE number = 5"},
        {"type beyond 16 bits", "UPDATE " + tables.sections + " SET inputs = '2:id 70000 4 0;' WHERE number = 1"},
        {"name longer than its text", "UPDATE " + tables.sections + " SET outputs = '9:name 460 21 0;' WHERE number = 1"},
        {"indicator beyond one", "UPDATE " + tables.sections + " SET inputs = '1:d 452 3 2;' WHERE number = 2"},
        {"variable cut short", "UPDATE " + tables.sections + " SET inputs = '1:d 452' WHERE number = 2"},
        {"flag beyond one", "UPDATE " + tables.sections + " SET with_hold = 2"},
        {"blocks beyond one", "UPDATE " + tables.sections + " SET blocks = 2 WHERE number = 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        store(samplePackage("PAYROLL", "1111111111111111"));
        run(c.damage);
        const std::string result = loaded("PAYROLL");
        EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
        EXPECT_NE(result.find("PAYROLL"), std::string::npos) << result;
    }
}

}  // namespace
}  // namespace vantor::db
