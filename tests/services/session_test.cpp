// A precompilation from sqlainit to sqlafini: opening the database, the
// program identifier and options, the shadow transaction, the package and
// the bind file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>

#include "db/bind_file.h"
#include "db/package.h"
#include "services_harness.h"

namespace vantor::services::testing {
namespace {

using SessionTest = ServicesTest;

bool hasTable(db::Connection& connection, const std::string& table) {
    auto statement = connection.prepare("SELECT COUNT(*) FROM sqlite_master WHERE name = '" + table + "'");
    EXPECT_TRUE(statement.ok());
    auto row = (*statement)->step();
    return row.ok() && *row && (*statement)->integer(0) == 1;
}

std::optional<db::Package> storedPackage(db::Connection& connection, const std::string& program) {
    auto loaded = db::loadPackage(connection, program);
    EXPECT_TRUE(loaded.ok()) << loaded.error().message;
    return loaded.ok() ? *loaded : std::nullopt;
}

TEST_F(SessionTest, StartFillsTheProgramIdentifier) {
    ASSERT_EQ(start("src/dir/payroll_report.v2.sqc"), 0) << message();
    std::string id(reinterpret_cast<char*>(programId), 40);
    EXPECT_EQ(id.substr(0, 24), "VP01PAYROLL_REPORT.V2   ");
    EXPECT_TRUE(std::regex_match(id.substr(24), std::regex("[0-9a-f]{16}"))) << id;
    std::string first = id.substr(24);
    finish(0);
    ASSERT_EQ(start("a_very_long_program_name_indeed.sqc"), 0);
    id.assign(reinterpret_cast<char*>(programId), 40);
    EXPECT_EQ(id.substr(4, 20), "A_VERY_LONG_PROGRAM_");
    EXPECT_NE(id.substr(24), first) << "every precompilation gets a new token";
}

TEST_F(SessionTest, StartRefusals) {
    struct Case {
        std::string alias;
        std::vector<OptionEntry> options;
        int32_t code;
        std::string words;
    };
    const Case cases[] = {
        {"MISSING", {}, -1013, "Database MISSING not found: there is no database at " + path("missing.db")},
        // A relative path is given as the folder the run works in makes it.
        {"ASTRAY", {}, -1013,
         "Database ASTRAY not found: there is no database at " + (std::filesystem::current_path() / "astray/x.db").string() +
             "; create it, or point VANTOR_DB_ASTRAY or VANTOR_DB_PATH at it"},
        {"", {}, -1013, "No database was named"},
        {"../sample", {}, -1013, "is not a database alias"},
        {"SAMPLE", {{1, 7}}, -2000, "Option type 1 (date format) has the value 7"},
        {"SAMPLE", {{4, 3}}, -2000, "isolation"},
        // libpq would have said: invalid percent-encoded token: "Pa%zzW0rd"
        {"SECRETIVE", {}, -30081, "VANTOR_DB_SECRETIVE holds no usable PostgreSQL connection URI"},
    };
    setenv("VANTOR_DB_SECRETIVE", "postgresql://app:Pa%zzW0rd@localhost/db", 1);
    setenv("VANTOR_DB_ASTRAY", "./astray/../astray/x.db", 1);
    for (const Case& test : cases) {
        SCOPED_TRACE(test.alias);
        EXPECT_EQ(start("prog.sqc", test.alias, "", test.options), test.code);
        std::string text = message(0, 1024);
        EXPECT_NE(text.find(test.words), std::string::npos) << text;
        EXPECT_EQ(text.find("W0rd"), std::string::npos) << text;
        EXPECT_EQ(compile("COMMIT").sqlcode, -1024);
    }
    unsetenv("VANTOR_DB_SECRETIVE");
    unsetenv("VANTOR_DB_ASTRAY");
    EXPECT_FALSE(std::filesystem::exists(path("missing.db"))) << "no database is created by accident";
}

TEST_F(SessionTest, AliasFromTheEnvironmentAndLetterCase) {
    std::filesystem::copy_file(path("sample.db"), path("other file.db"));
    setenv("VANTOR_DB_ELSEWHERE", path("other file.db").c_str(), 1);
    EXPECT_EQ(start("prog.sqc", "elsewhere"), 0) << message();
    finish(0);
    unsetenv("VANTOR_DB_ELSEWHERE");
    EXPECT_EQ(start("prog.sqc", "Sample"), 0) << message();
}

TEST_F(SessionTest, ProgramDdlIsCheckedAndUndone) {
    ASSERT_EQ(start(), 0);
    declare("x", 496, 4);
    declare("t", 460, 30);
    const char* accepted[] = {
        "CREATE TABLE audit(id INTEGER, note TEXT)",
        "INSERT INTO audit VALUES (:x, 'made')",
        "DECLARE a CURSOR FOR SELECT note FROM audit",
        "ALTER TABLE staff ADD COLUMN bonus REAL",
        "UPDATE staff SET bonus = 1",
        "DROP TABLE dept",
        // Their outcome depends on the database the program runs against.
        "CREATE TABLE staff(id INTEGER)",
        "CREATE INDEX IF NOT EXISTS staff_dept ON staff(dept)",
        "DROP TABLE never_there",
    };
    for (const char* statement : accepted) {
        SCOPED_TRACE(statement);
        Compiled compiled = compile(statement);
        EXPECT_EQ(compiled.sqlcode, 0) << compiled.message;
    }
    // The program drops dept and creates it nowhere: a statement after the
    // DROP may run before it, and is checked at the end against the
    // database's table.
    Compiled dropped = compile("SELECT title INTO :t FROM dept");
    EXPECT_EQ(dropped.sqlcode, 0) << dropped.message;
    EXPECT_EQ(compile("CREATE TABLE broken(a INTEGER").sqlcode, -104);
    EXPECT_EQ(compile("ALTER TABLE nowhere ADD COLUMN a INTEGER").sqlcode, -204);
    finish(1);

    auto check = connect();
    EXPECT_FALSE(hasTable(*check, "audit"));
    EXPECT_TRUE(hasTable(*check, "dept"));
    EXPECT_FALSE(check->prepare("SELECT bonus FROM staff").ok());
    EXPECT_FALSE(storedPackage(*check, "PROG")) << "a run with a refused statement stores no package";
    EXPECT_EQ(ca.sqlwarn[6], 0);
    EXPECT_EQ(ca.sqlwarn[7], 0);
}

// A statement that uses a table the program creates further down, or
// dropped before it, is checked at the end against the table's nearest
// CREATE TABLE, before or after it; what that check gives the section (its
// read-only flag) is stored with it.  When it fails there, no package is
// stored.
TEST_F(SessionTest, AStatementWaitingForTheProgramsDdlMeetsItsNearestCreate) {
    struct Case {
        const char* top;     // before the first CREATE
        const char* bottom;  // after the last DROP
        int32_t finished;
    };
    // The runs that store nothing come first: a package stays until
    // another run replaces it.
    const Case cases[] = {
        {"SELECT c INTO :t FROM a1", "SELECT c INTO :t FROM a1", -206},
        {"SELECT b INTO :t FROM a1", "SELECT b INTO :t FROM a1", -206},
        {"SELECT b INTO :t FROM a1", "SELECT c INTO :t FROM a1", 0},
    };
    {
        // The services read the program's CREATE TABLE statements ahead.
        std::ofstream source(path("prog.sqc"));
        source << "EXEC SQL CREATE TABLE a1 (a INTEGER);\n";
    }
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top) + " / " + c.bottom);
        ASSERT_EQ(start(path("prog.sqc")), 0);
        // The harness keeps a name's first ID: a name of its own per run.
        const std::string t = "t" + std::to_string(++run);
        declare(t, 460, 30);
        auto into = [&](std::string statement) { return statement.replace(statement.find(":t"), 2, ":" + t); };
        const std::pair<std::string, uint32_t> statements[] = {
            {into(c.top), 3},
            {"CREATE INDEX a1_b ON a1(b)", 4},
            {"CREATE TABLE a1 (a INTEGER, b TEXT)", 5},
            {"DROP TABLE a1", 6},
            {"CREATE TABLE a1 (a INTEGER, c TEXT)", 20},
            {"DROP TABLE a1", 21},
            {into(c.bottom), 30},
        };
        for (const auto& [statement, line] : statements) {
            Compiled compiled = compile(statement, line);
            EXPECT_EQ(compiled.sqlcode, 0) << statement << ": " << compiled.message;
        }
        if (c.finished == 0) {
            EXPECT_EQ(finish(1), 0) << message();
        } else {
            EXPECT_EQ(finish(1), c.finished);
        }
        auto check = connect();
        EXPECT_FALSE(hasTable(*check, "a1"));
        std::optional<db::Package> stored = storedPackage(*check, "PROG");
        ASSERT_EQ(stored.has_value(), c.finished == 0);
        if (!stored) continue;
        ASSERT_EQ(stored->sections.size(), 7u);
        EXPECT_TRUE(stored->sections[0].readOnly);
        EXPECT_FALSE(stored->sections[1].readOnly) << "the index's section, checked at the end";
    }
}

// The program's DDL is checked against a private copy of the schema: the
// database stays free for writers all through the precompilation, and the
// package goes in at the end.  A schema that cannot be copied (a virtual
// table) is checked on the database itself, with a warning.
TEST_F(SessionTest, ProgramDdlLeavesTheDatabaseFreeForWritersUnlessItsSchemaCannotBeCopied) {
    struct Case {
        const char* name;
        const char* extra;  // run on the database first
        bool copied;
    };
    const Case cases[] = {
        {"plain schema with a view and a trigger",
         "CREATE VIEW rich AS SELECT name FROM staff WHERE salary > 1000;"
         "CREATE TRIGGER keep AFTER DELETE ON dept BEGIN SELECT 1; END;"
         "CREATE INDEX staff_dept ON staff(dept)",
         true},
        {"virtual table", "CREATE VIRTUAL TABLE notes USING fts5(body)", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto writer = connect();
        ASSERT_TRUE(writer->execute(c.extra).ok());
        writer->setLockWait(0);
        ::testing::internal::CaptureStderr();
        ASSERT_EQ(start(), 0) << message();
        // Names of their own per case: the harness keeps a name's first ID.
        const std::string x = std::string("x_") + (c.copied ? "c" : "v"), n = x + "n";
        declare(x, 496, 4);
        declare(n, 460, 21);
        EXPECT_EQ(compile("CREATE TABLE audit(id INTEGER, note TEXT)").sqlcode, 0) << ca.sqlerrmc;
        EXPECT_EQ(compile("INSERT INTO audit VALUES (:" + x + ", 'made')").sqlcode, 0);
        EXPECT_EQ(compile("SELECT name INTO :" + n + " FROM staff WHERE id = :" + x).sqlcode, 0);
        EXPECT_EQ(compile("SELECT note INTO :" + n + " FROM audit WHERE id = :" + x).sqlcode, 0);

        db::Status begun = writer->beginWrite();
        EXPECT_EQ(begun.ok(), c.copied) << (begun.ok() ? "" : begun.error().message);
        if (begun.ok()) {
            EXPECT_TRUE(writer->execute("INSERT INTO dept VALUES (99, 'meanwhile')").ok());
            EXPECT_TRUE(writer->commit().ok());
        }
        finish(1);
        const std::string warning = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(warning.find("cannot be copied") != std::string::npos, !c.copied) << warning;
        if (!c.copied) {
            EXPECT_NE(warning.find("the virtual table notes"), std::string::npos) << warning;
        }

        auto check = connect();
        EXPECT_FALSE(hasTable(*check, "audit"));
        EXPECT_TRUE(storedPackage(*check, "PROG"));
        ASSERT_TRUE(check->execute("DROP TABLE IF EXISTS notes; DROP VIEW IF EXISTS rich; DELETE FROM dept").ok());
    }
}

TEST_F(SessionTest, PackageContentsAndReplacement) {
    ASSERT_EQ(start("prog.sqc", "SAMPLE", "", {{4, 1}, {5, 1}, {1, 2}, {2, 1}, {3, 1}}), 0);
    std::string token(reinterpret_cast<char*>(programId) + 24, 16);
    declare("x", 496, 4);
    declare("name", 460, 21);
    declare("ni", 500, 2);
    ASSERT_EQ(compile("SELECT name INTO :name :ni FROM staff WHERE id = :x", 12).sqlcode, 0);
    ASSERT_EQ(compile("DECLARE c CURSOR WITH HOLD FOR SELECT id, name FROM staff WHERE dept = :x", 20).sqlcode, 0);
    ASSERT_EQ(compile("FETCH c INTO :x, :name", 22).sqlcode, 0);
    ASSERT_EQ(compile("COMMIT").sqlcode, 0);
    EXPECT_EQ(finish(1), 0) << message();
    EXPECT_EQ(ca.sqlwarn[6], 1);
    EXPECT_EQ(ca.sqlwarn[7], 0) << "no bind file without /B";

    auto check = connect();
    std::optional<db::Package> package = storedPackage(*check, "PROG");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->token, token);
    EXPECT_EQ(package->options.isolation, 1u);
    EXPECT_EQ(package->options.blocking, 1u);
    EXPECT_EQ(package->options.dateFormat, 2u);
    ASSERT_EQ(package->sections.size(), 2u);
    const db::Section& query = package->sections[0];
    EXPECT_EQ(query.number, 1);
    EXPECT_EQ(query.kind, db::SectionKind::Query);
    EXPECT_EQ(query.sql, "SELECT name FROM staff WHERE id = $1");
    EXPECT_EQ(query.statement, "SELECT name INTO :name :ni FROM staff WHERE id = :x");
    EXPECT_EQ(query.sourceLine, 12u);
    ASSERT_EQ(query.inputs.size(), 1u);
    EXPECT_EQ(query.inputs[0].name, "x");
    ASSERT_EQ(query.outputs.size(), 1u);
    EXPECT_EQ(query.outputs[0].name, "name");
    EXPECT_EQ(query.outputs[0].sqlType, 460);
    EXPECT_EQ(query.outputs[0].length, 21);
    EXPECT_TRUE(query.outputs[0].hasIndicator);
    const db::Section& cursor = package->sections[1];
    EXPECT_EQ(cursor.kind, db::SectionKind::Cursor);
    EXPECT_EQ(cursor.cursorName, "C");
    EXPECT_TRUE(cursor.withHold);
    EXPECT_TRUE(cursor.readOnly);
    EXPECT_EQ(cursor.outputs.size(), 2u) << "a cursor section records its first FETCH";

    // A second precompilation replaces the package ...
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(compile("DELETE FROM staff").sqlcode, 0);
    EXPECT_EQ(finish(1), 0);
    package = storedPackage(*check, "PROG");
    ASSERT_TRUE(package);
    ASSERT_EQ(package->sections.size(), 1u);
    EXPECT_NE(package->token, token);
    std::string replaced = package->token;

    // ... and a failed one, or one not saved, leaves it as it was.
    ASSERT_EQ(start(), 0);
    ASSERT_EQ(compile("DELETE FROM staff").sqlcode, 0);
    EXPECT_EQ(compile("DELETE FROM nowhere").sqlcode, -204);
    finish(1);
    ASSERT_EQ(start(), 0);
    finish(0);
    EXPECT_EQ(ca.sqlwarn[6], 0);
    package = storedPackage(*check, "PROG");
    ASSERT_TRUE(package);
    EXPECT_EQ(package->token, replaced);
}

// Without a K option a program that changes nothing blocks its read-only
// cursors; one that may change rows, or a K option of its own, decides
// otherwise.
// A statement's section carries its first line when the precompiler marks
// it in the area; an area left as the last call filled it, or a first line
// past the ';', gives the ';' line the call passes.
TEST_F(SessionTest, SectionsCarryTheFirstLineThePrecompilerMarks) {
    ASSERT_EQ(start(), 0) << message();
    declare("x", 496, 4);
    declare("name", 460, 21);
    struct Case {
        const char* statement;
        bool marked;
        int32_t first;
        uint32_t line, stored;
    };
    const Case cases[] = {
        {"SELECT name INTO :name FROM staff WHERE id = :x", true, 10, 12, 10},
        {"SELECT dept INTO :x FROM staff WHERE id = :x", false, 20, 23, 23},
        {"SELECT id INTO :x FROM staff WHERE id = :x", true, 40, 34, 34},
        {"DECLARE c CURSOR FOR SELECT id FROM staff", true, 41, 43, 41},
    };
    for (const Case& c : cases) {
        if (c.marked) std::memcpy(ca.sqlerrp, statementFirstLineMark, sizeof ca.sqlerrp);
        ca.sqlerrd[0] = c.first;
        ASSERT_EQ(compile(c.statement, c.line).sqlcode, 0) << c.statement;
    }
    ASSERT_EQ(finish(1), 0) << message();
    auto check = connect();
    std::optional<db::Package> package = storedPackage(*check, "PROG");
    ASSERT_TRUE(package);
    ASSERT_EQ(package->sections.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(package->sections[i].sourceLine, cases[i].stored) << cases[i].statement;

    // The services' own messages name the first line too.
    ASSERT_EQ(start(), 0) << message();
    auto compileMarked = [&](int32_t first, uint32_t line) {
        std::memcpy(ca.sqlerrp, statementFirstLineMark, sizeof ca.sqlerrp);
        ca.sqlerrd[0] = first;
        return compile("DECLARE c CURSOR FOR SELECT id FROM staff", line);
    };
    ASSERT_EQ(compileMarked(41, 43).sqlcode, 0);
    Compiled again = compileMarked(50, 52);
    EXPECT_NE(again.message.find("already declared at line 41"), std::string::npos) << again.message;
}

TEST_F(SessionTest, BlockingByDefaultOnlyWhereTheProgramChangesNothing) {
    struct Case {
        const char* name;
        std::vector<OptionEntry> options;
        const char* more;  // a statement beside the cursor, or null
        uint32_t blocking;
    } cases[] = {
        {"reads only", {{1, 0}, {2, 1}, {3, 1}}, nullptr, 0},
        {"reads only, /K=NO", {{1, 0}, {2, 1}, {3, 1}, {5, 2}}, nullptr, 2},
        {"writes", {{1, 0}, {2, 1}, {3, 1}}, "DELETE FROM staff WHERE id = :x", 2},
        {"dynamic", {{1, 0}, {2, 1}, {3, 1}}, "PREPARE s FROM :t", 2},
        {"writes, /K=ALL", {{1, 0}, {2, 1}, {3, 1}, {5, 1}}, "DELETE FROM staff WHERE id = :x", 1},
    };
    auto check = connect();
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Names of this run's own: the harness keeps the first ID of a name.
        const std::string suffix = std::to_string(++run);
        auto named = [&](std::string text) {
            for (const char* name : {":x", ":t"})
                for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 2))
                    text.insert(at + 2, suffix);
            return text;
        };
        ASSERT_EQ(start("prog.sqc", "SAMPLE", "", c.options), 0);
        declare("x" + suffix, 496, 4);
        declare("t" + suffix, 460, 80);
        ASSERT_EQ(compile(named("DECLARE c CURSOR FOR SELECT id FROM staff WHERE dept = :x")).sqlcode, 0) << message();
        ASSERT_EQ(compile(named("FETCH c INTO :x")).sqlcode, 0) << message();
        if (c.more != nullptr) {
            ASSERT_EQ(compile(named(c.more)).sqlcode, 0) << message();
        }
        ASSERT_EQ(finish(1), 0) << message();
        std::optional<db::Package> package = storedPackage(*check, "PROG");
        ASSERT_TRUE(package);
        EXPECT_EQ(package->options.blocking, c.blocking);
    }
}

TEST_F(SessionTest, BindFileWithTheProgramsPackage) {
    std::filesystem::current_path(folder.path());
    ASSERT_EQ(start("prog.sqc", "SAMPLE", "prog"), 0);
    declare("x", 496, 4);
    ASSERT_EQ(compile("UPDATE staff SET dept = :x WHERE id = 1").sqlcode, 0);
    EXPECT_EQ(finish(1), 0) << message();
    EXPECT_EQ(ca.sqlwarn[6], 1);
    EXPECT_EQ(ca.sqlwarn[7], 1);
    auto bound = db::readBindFile(path("prog.bnd"));
    ASSERT_TRUE(bound.ok()) << bound.error().message;
    auto check = connect();
    std::optional<db::Package> stored = storedPackage(*check, "PROG");
    ASSERT_TRUE(stored);
    EXPECT_EQ(db::formatBindFile(*bound), db::formatBindFile(*stored));

    // A bind file that cannot be written: the package is there, the bind file is not.
    ASSERT_EQ(start("prog.sqc", "SAMPLE", path("no/such/folder/x.bnd")), 0);
    EXPECT_EQ(finish(1), -2001);
    EXPECT_EQ(ca.sqlwarn[6], 1);
    EXPECT_EQ(ca.sqlwarn[7], 0);
    EXPECT_NE(message(0, 1024).find("annot write the bind file"), std::string::npos);

    // Save flag 0 (the precompiler could not read or write one of its
    // files): neither the package nor the bind file changes.
    std::string token = storedPackage(*check, "PROG")->token;
    ASSERT_EQ(start("prog.sqc", "SAMPLE", "unsaved"), 0);
    ASSERT_EQ(compile("UPDATE staff SET dept = 2 WHERE id = 1").sqlcode, 0);
    EXPECT_EQ(finish(0), 0) << message();
    EXPECT_EQ(ca.sqlwarn[6], 0);
    EXPECT_EQ(ca.sqlwarn[7], 0);
    EXPECT_FALSE(std::filesystem::exists(path("unsaved.bnd")));
    EXPECT_EQ(storedPackage(*check, "PROG")->token, token);
}

}  // namespace
}  // namespace vantor::services::testing

namespace vantor::services::testing {
namespace {

TEST_F(SessionTest, ArraysTooSmallForAnAnswerRefuseTheStatementAndThePackage) {
    ASSERT_EQ(start(), 0);
    TaskArray* tasks = makeServiceArray<TaskArray>(4);
    TokenArray* tokens = makeServiceArray<TokenArray>(2);
    uint16_t length = 6, section = 0, type = 0;
    uint32_t line = 1;
    sqlacmpl(&length, "COMMIT", &line, tasks, tokens, &section, &type, nullptr, nullptr, nullptr, nullptr, &ca);
    EXPECT_EQ(ca.sqlcode, -2000);
    EXPECT_EQ(tasks->used, 0u);
    TaskArray* roomy = makeServiceArray<TaskArray>(500);
    tokens->used = 3;  // more than it holds
    sqlacmpl(&length, "COMMIT", &line, roomy, tokens, &section, &type, nullptr, nullptr, nullptr, nullptr, &ca);
    EXPECT_EQ(ca.sqlcode, -2000);
    tokens->used = 0;
    sqlacmpl(&length, nullptr, &line, roomy, tokens, &section, &type, nullptr, nullptr, nullptr, nullptr, &ca);
    EXPECT_EQ(ca.sqlcode, -2000);
    freeServiceArray(roomy);
    freeServiceArray(tasks);
    freeServiceArray(tokens);
    EXPECT_EQ(finish(1), 0);
    EXPECT_EQ(ca.sqlwarn[6], 0) << "a refused statement keeps the package from being stored";
}

}  // namespace
}  // namespace vantor::services::testing
