// The R option through the real vprep: a token derived from the package's
// content, in the generated file and in the database; an unchanged rebuild
// stores nothing, a moved statement is stored again with the same token, a
// changed one gets another token; a package last stored from another
// source path is replaced with a warning.  On SQLite, and on the PostgreSQL
// test server when there is one (the same tests, built with
// VANTOR_TEST_ON_POSTGRES).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "db/db.h"
#include "db/package.h"
#include "db/temp_database.h"
#ifdef VANTOR_TEST_ON_POSTGRES
#include "support/pg_database.h"
#endif

namespace {

namespace fs = std::filesystem;
namespace db = vantor::db;

std::string contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A program whose second statement stands at line `line` (blank lines
// before it) and reads `column`.
std::string program(int line, const std::string& column = "a") {
    std::string text =
        "#include <cstdio>\n"
        "EXEC SQL INCLUDE SQLCA;\n"
        "EXEC SQL BEGIN DECLARE SECTION;\n"
        "int n;\n"
        "EXEC SQL END DECLARE SECTION;\n"
        "int main() {\n"
        "    EXEC SQL CONNECT TO shop;\n";
    for (int at = 8; at < line; ++at) text += "\n";
    return text + "    EXEC SQL SELECT COUNT(" + column + ") INTO :n FROM t;\n    std::printf(\"%d\\n\", n);\n}\n";
}

// The 16 token characters of the generated file's sqla_program_id: bytes
// 24 to 39 of the array, whatever #line directives stand between its lines.
std::string generatedToken(const std::string& generated) {
    std::size_t start = generated.find("sqla_program_id[40] = {");
    std::size_t end = generated.find("};", start);
    if (start == std::string::npos || end == std::string::npos) return "(no program identifier)";
    std::string array = generated.substr(start, end - start);
    std::regex value("0x([0-9a-f]+)");
    std::string bytes;
    for (auto it = std::sregex_iterator(array.begin(), array.end(), value); it != std::sregex_iterator(); ++it)
        bytes += char(std::stoi((*it)[1].str(), nullptr, 16));
    return bytes.size() == 40 ? bytes.substr(24) : "(" + std::to_string(bytes.size()) + " bytes)";
}

class ContentToken : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef VANTOR_TEST_ON_POSTGRES
        if (vantor::testing::testServerUri().empty())
            GTEST_SKIP() << "needs a PostgreSQL server: set VANTOR_TEST_PG_URI";
        server = std::make_unique<vantor::testing::PgDatabase>();
        ASSERT_TRUE(server->ok()) << server->error();
        target = server->target("SHOP");
        environment = "VANTOR_DB_SHOP='" + server->uri() + "' ";
#else
        target = db::testing::fileTarget(folder.path() / "shop.db", "SHOP");
        environment = "VANTOR_DB_PATH=. ";
#endif
        auto created = db::openOrCreate(target);
        ASSERT_TRUE(created.ok()) << created.error().message;
        ASSERT_TRUE((*created)->execute("CREATE TABLE t(a INTEGER, b INTEGER)").ok());
    }

    // Runs vprep in `folder` (relative to the test's folder) on shop.sqc
    // holding `text`; gives its exit status, standard error in `errors`.
    int precompile(const std::string& text, const std::string& options = "/R /L", const std::string& where = ".") {
        fs::create_directories(folder.path() / where);
        std::ofstream(folder.path() / where / "shop.sqc") << text;
        const std::string command = "cd '" + (folder.path() / where).string() + "' && " + environment +
                                    (where == "." ? "" : "VANTOR_DB_PATH=.. ") + "'" VANTOR_VPREP "' shop.sqc SHOP " +
                                    options + " > /dev/null 2> vprep.err";
        int status = std::system(command.c_str());
        errors = contents(folder.path() / where / "vprep.err");
        generated = contents(folder.path() / where / "SHOP.CPP");
        return status;
    }

    // The generated text without the date and time of its header line, the
    // one thing that differs between two runs of an unchanged program (two
    // runs a second apart would otherwise differ).
    static std::string withoutRunTime(const std::string& text) {
        return std::regex_replace(text, std::regex("processed by precompiler  [^\n]*"), "processed by precompiler");
    }

    db::Package stored() {
        auto connection = db::open(target);
        EXPECT_TRUE(connection.ok());
        auto package = db::loadPackage(**connection, "SHOP");
        EXPECT_TRUE(package.ok() && package->has_value());
        return package.ok() && package->has_value() ? **package : db::Package{};
    }

    // Changes with every write of the package tables: SQLite's file change
    // counter (bytes 24 to 27 of its header); on PostgreSQL the package
    // row's transaction id.
    std::string writeMark() {
#ifdef VANTOR_TEST_ON_POSTGRES
        auto connection = db::open(target);
        auto query = (*connection)->prepare("SELECT xmin::text FROM vantor.packages WHERE program = 'SHOP'");
        EXPECT_TRUE(query.ok());
        auto row = (*query)->step();
        return row.ok() && *row ? std::string((*query)->text(0)) : "(no row)";
#else
        return contents(folder.path() / "shop.db").substr(24, 4);
#endif
    }

    db::testing::TempFolder folder;
#ifdef VANTOR_TEST_ON_POSTGRES
    std::unique_ptr<vantor::testing::PgDatabase> server;
#endif
    db::Target target;
    std::string environment;
    std::string errors;
    std::string generated;
};

TEST_F(ContentToken, AnUnchangedRebuildGivesTheSameBytesAndStoresNothing) {
    ASSERT_EQ(precompile(program(9)), 0) << errors;
    const std::string first = generated;
    const db::Package package = stored();
    EXPECT_EQ(generatedToken(first), package.token);
    const std::string mark = writeMark();

    ASSERT_EQ(precompile(program(9)), 0) << errors;
    EXPECT_EQ(withoutRunTime(generated), withoutRunTime(first));
    EXPECT_EQ(writeMark(), mark) << "the unchanged package was written again";
    EXPECT_EQ(stored().createdAt, package.createdAt);
    EXPECT_EQ(errors.find(": warning:"), std::string::npos) << errors;
}

TEST_F(ContentToken, MovedLinesKeepTheTokenAndAreStoredChangedStatementsGetAnother) {
    ASSERT_EQ(precompile(program(9)), 0) << errors;
    const db::Package first = stored();
    ASSERT_EQ(first.sections.size(), 1u);
    EXPECT_EQ(first.sections[0].sourceLine, 9u);
    const std::string mark = writeMark();

    // Two lines further down: stored again with its new line, same token.
    ASSERT_EQ(precompile(program(11)), 0) << errors;
    const db::Package moved = stored();
    EXPECT_EQ(moved.token, first.token);
    EXPECT_EQ(moved.sections[0].sourceLine, 11u);
    EXPECT_NE(writeMark(), mark);
    EXPECT_EQ(generatedToken(generated), first.token);

    // Another column: another token, in the database and the generated file.
    ASSERT_EQ(precompile(program(11, "b")), 0) << errors;
    const db::Package changed = stored();
    EXPECT_NE(changed.token, first.token);
    EXPECT_EQ(generatedToken(generated), changed.token);
    // And back: the token of the first statement again.
    ASSERT_EQ(precompile(program(11)), 0) << errors;
    EXPECT_EQ(stored().token, first.token);
}

TEST_F(ContentToken, WithoutTheOptionEveryPrecompilationHasANewToken) {
    ASSERT_EQ(precompile(program(9), "/L"), 0) << errors;
    const std::string first = stored().token;
    EXPECT_EQ(generatedToken(generated), first);
    ASSERT_EQ(precompile(program(9), "/L"), 0) << errors;
    EXPECT_NE(stored().token, first);
    EXPECT_EQ(generatedToken(generated), stored().token);
}

TEST_F(ContentToken, APackageOfAnotherSourcePathIsReplacedWithAWarning) {
    ASSERT_EQ(precompile(program(9)), 0) << errors;
    const std::string cmakeBuild = fs::canonical(folder.path() / "shop.sqc").string();
    EXPECT_EQ(stored().sourcePath, cmakeBuild);

    // A hand build of a file of the same name elsewhere replaces it.
    ASSERT_EQ(precompile(program(9, "b"), "", "hand"), 0) << errors;
    EXPECT_NE(errors.find("shop.sqc: warning: the package SHOP in database SHOP was last stored from " + cmakeBuild),
              std::string::npos)
        << errors;
    EXPECT_EQ(stored().sourcePath, fs::canonical(folder.path() / "hand" / "shop.sqc").string());
    // Stored again from the same path: no warning.
    ASSERT_EQ(precompile(program(9, "b"), "", "hand"), 0) << errors;
    EXPECT_EQ(errors.find(": warning:"), std::string::npos) << errors;
}

}  // namespace
