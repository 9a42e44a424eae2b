// The include of a text file: the nested pass writes its own generated
// file, compiles its statements into it, and leaves the WHENEVER actions,
// the declare section and an open block comment to the including file; a
// file already being read is not entered again.
#include <filesystem>
#include <fstream>

#include "codegen_fixture.h"

namespace {

class Include : public CodegenTest {
protected:
    void SetUp() override {
        CodegenTest::SetUp();
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(monitor->directory());
        // Every INCLUDE names its file from the ninth character to the end.
        scripted::script().compile = [](const scripted::CompileCall& call) {
            scripted::CompileAnswer a;
            if (call.text.rfind("INCLUDE ", 0) == 0)
                a.tasks = {{17, uint32_t(call.text.size() - 8) << 16 | 9}};
            return a;
        };
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        CodegenTest::TearDown();
    }

    static void writeFile(const std::string& name, const std::string& text) {
        std::ofstream(name, std::ios::binary) << text;
    }
    // The generated file without its three header lines.
    static std::string body(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::string line;
        for (int i = 0; i < 3 && std::getline(in, line); ++i) {
        }
        std::ostringstream rest;
        rest << in.rdbuf();
        return rest.str();
    }
    static bool exists(const std::string& name) { return std::filesystem::exists(name); }
    std::string pass(const std::string& name) {
        testing::internal::CaptureStdout();
        runSourcePass(run, name);
        return testing::internal::GetCapturedStdout();
    }

private:
    std::filesystem::path previous_;
};

TEST_F(Include, NestedPassWritesItsOwnFileAndHandsItsStateBack) {
    writeFile("inc.sqh",
              "EXEC SQL BEGIN DECLARE SECTION;\n"
              "int x;\n"
              "EXEC SQL WHENEVER SQLERROR GOTO failed;\n"
              "EXEC SQL SELECT c INTO :x FROM t;\n"
              "/* left open\n");
    writeFile("main.sqc",
              "int main() {\n"
              "EXEC SQL INCLUDE 'inc.sqh';\n"
              "still comment */ short y;\n"
              "EXEC SQL END DECLARE SECTION;\n"
              "EXEC SQL COMMIT;\n"
              "}\n");
    auto& answers = scripted::script().answers;
    // The include's own call task after the nested pass keeps its section,
    // though the nested statements have overwritten the shared one.
    answers.push_back(answer({{17, 9u << 16 | 9}, {8, 99}}, {}, 7));
    answers.push_back(answer({{1, 0}}));
    answers.push_back(answer({}, {}, 0, 180));
    answers.push_back(answer({{0, 0}, {4, 1}, {8, 24}, {10, 0}, {11, 0}}, {2}, 1));
    answers.push_back(answer({{1, 1}}));
    answers.push_back(answer({{0, 0}, {8, 21}, {10, 0}, {11, 0}}));

    EXPECT_EQ(pass("main.sqc"), "");
    EXPECT_EQ(body("INC.HPP"),
              "//### EXEC SQL BEGIN DECLARE SECTION;\n"
              " int x;\n"
              "//### EXEC SQL WHENEVER SQLERROR GOTO failed;\n"
              " //### EXEC SQL SELECT c INTO :x FROM t;\n"
              "      sqlastrt(&sqla_program_id,NULL,&sqlca); \n"
              "     _RC = sqlaaloc(1, 1,1,NULL);// allocate an sqlda \n"
              "      sqlasetv(1,0 ,496,4,&x,NULL,NULL); // set host variable with no null indicator \n"
              "     sqlacall(24, 1, 0, 1,NULL); \n"
              "     sqlastop(NULL); \n"
              "      if (sqlca.sqlcode < 0) { \n"
              "        goto failed;\n"
              "    }\n"
              "/* left open\n");
    EXPECT_EQ(body("MAIN.CPP"),
              "int main() {\n"
              "//### EXEC SQL INCLUDE 'inc.sqh';\n"
              "      sqlacall(99, 7, 0, 0,NULL); \n"
              "still comment */ short y;\n"
              "//### EXEC SQL END DECLARE SECTION;\n"
              " //### EXEC SQL COMMIT;\n"
              "      sqlastrt(&sqla_program_id,NULL,&sqlca); \n"
              "     sqlacall(21, 0, 0, 0,NULL); \n"
              "     sqlastop(NULL); \n"
              "      if (sqlca.sqlcode < 0) { \n"
              "        goto failed;\n"
              "    }\n"
              "}\n");
    // y was declared after the include, in the section it left open, once
    // the comment it left open had closed.
    ASSERT_EQ(run.variableRegistry().size(), 2u);
    EXPECT_EQ(run.variableRegistry()[1].name, "y");
    EXPECT_EQ(run.variableRegistry()[1].sqlType, 500);
    EXPECT_EQ(scripted::record().hostVariables[1].location, 0);
    EXPECT_FALSE(run.inDeclareSection());
    EXPECT_EQ(run.blockCommentDepth, 0);
    EXPECT_EQ(scripted::record().compiles.size(), 6u);
}

TEST_F(Include, TakesTheNameFromItsPlaceWithoutQuotesAndBlanks) {
    struct Case {
        std::string text;
        uint32_t place;  // length << 16 | 1-based start
    };
    // Each names the file «in.sqh», which writes one line.
    const Case cases[] = {
        {"INCLUDE 'in.sqh' ", 9u << 16 | 8},
        {"INCLUDE in.sqh ", 6u << 16 | 9},
        {"in.sqh ", 6u << 16 | 0},
        {"in.sqh ", 6u << 16 | 1},
        {"INCLUDE   in.sqh", 20u << 16 | 9},  // blanks stand for the rest
    };
    writeFile("in.sqh", "seen();\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::filesystem::remove("IN.HPP");
        testing::internal::CaptureStdout();
        includeSourceFile(run, includeTextFile(c.text, c.place));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(body("IN.HPP"), "seen();\n");
    }
    // A file the nested pass cannot open is reported there, and the walk
    // goes on.
    testing::internal::CaptureStdout();
    EXPECT_EQ(walk({{17, 11u << 16 | 9}, {10, 0}}, "INCLUDE missing.sqh "), stopLine);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "could not process file: missing.sqh\n");
}

TEST_F(Include, FileAlreadyBeingReadIsSkippedWithAMessage) {
    writeFile("main.sqc", "EXEC SQL INCLUDE a.sqh;\nEXEC SQL COMMIT;\n");
    writeFile("a.sqh", "EXEC SQL INCLUDE b.sqh;\na();\n");
    // b includes a, which includes b, and b itself under another spelling.
    writeFile("b.sqh", "EXEC SQL INCLUDE a.sqh;\nEXEC SQL INCLUDE B.SQH;\nb();\n");
    EXPECT_EQ(pass("main.sqc"), "recursive include skipped: a.sqh\nrecursive include skipped: B.SQH\n");
    EXPECT_EQ(body("A.HPP"), "//### EXEC SQL INCLUDE b.sqh;\n a();\n");
    EXPECT_EQ(body("B.HPP"), "//### EXEC SQL INCLUDE a.sqh;\n //### EXEC SQL INCLUDE B.SQH;\n b();\n");
    EXPECT_EQ(scripted::record().compiles.size(), 5u);
    EXPECT_FALSE(sourcePassActive(run, "a.sqh"));
}

// Where an include is found and where its generated file goes.  Each
// candidate file says where it lies, so the generated file tells which one
// the pass read.
TEST_F(Include, LooksAsWrittenThenBesideTheIncludingFileThenInTheFoldersGiven) {
    struct Case {
        const char* name;
        std::vector<std::string> files;  // inc.sqh (in any letter case) in these places
        std::vector<std::string> folders;
        const char* read;
        const char* generated;
    };
    const Case cases[] = {
        {"as written wins", {"inc.sqh", "src/inc.sqh", "lib/inc.sqh"}, {"lib"}, "inc.sqh", "INC.HPP"},
        {"beside the including file, its generated file beside the includer's",
         {"src/inc.sqh", "lib/inc.sqh"}, {"lib"}, "src/inc.sqh", "src/INC.HPP"},
        {"a folder given, letter case ignored there", {"lib/Inc.SQH"}, {"lib/"}, "lib/Inc.SQH", "src/INC.HPP"},
        {"the folders in their order", {"lib/inc.sqh", "more/inc.sqh"}, {"none", "more", "lib"}, "more/inc.sqh",
         "src/INC.HPP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all("src");
        for (const char* folder : {"lib", "more"}) std::filesystem::remove_all(folder);
        std::filesystem::remove("inc.sqh");
        std::filesystem::remove("INC.HPP");
        std::filesystem::create_directories("src");
        for (const std::string& file : c.files) {
            std::filesystem::create_directories(std::filesystem::path(file).parent_path().string() + "/.");
            writeFile(file, "from(\"" + file + "\");\n");
        }
        writeFile("src/main.sqc", "EXEC SQL INCLUDE inc.sqh;\n");
        run.passSettings.includeFolders = c.folders;
        EXPECT_EQ(pass("src/main.sqc"), "");
        EXPECT_EQ(body(c.generated), "from(\"" + std::string(c.read) + "\");\n");
    }
    // Found nowhere: reported under the name as written.
    std::filesystem::remove_all("lib");
    std::filesystem::remove_all("more");
    std::filesystem::remove("src/inc.sqh");
    EXPECT_EQ(pass("src/main.sqc"), "could not process file: inc.sqh\n");
}

TEST_F(Include, AnIncludeOfAnIncludeIsFoundBesideItAndAnOutputFolderTakesEveryGeneratedFile) {
    std::filesystem::create_directories("src");
    std::filesystem::create_directories("lib/sub");
    std::filesystem::create_directories("out");
    writeFile("src/main.sqc", "EXEC SQL INCLUDE a.sqh;\nEXEC SQL INCLUDE sub/c.sqh;\nEXEC SQL INCLUDE ../d.sqh;\n");
    writeFile("lib/a.sqh", "EXEC SQL INCLUDE b.sqh;\na();\n");
    writeFile("lib/b.sqh", "b();\n");
    writeFile("lib/sub/c.sqh", "c();\n");
    writeFile("d.sqh", "d();\n");
    run.passSettings.includeFolders = {"lib"};
    run.passSettings.outputFolder = "out";
    EXPECT_EQ(pass("src/main.sqc"), "");
    EXPECT_EQ(body("out/A.HPP"), "//### EXEC SQL INCLUDE b.sqh;\n a();\n");
    EXPECT_EQ(body("out/B.HPP"), "b();\n");
    EXPECT_EQ(body("out/sub/C.HPP"), "c();\n");
    // A name that leads out of the folder keeps only its own name there.
    EXPECT_EQ(body("out/D.HPP"), "d();\n");
    EXPECT_TRUE(exists("out/MAIN.CPP"));
    // Nothing was written beside the sources.
    for (const char* folder : {"src", "lib", "lib/sub"})
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            SCOPED_TRACE(entry.path().string());
            std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "sub" || name.find(".sq") != std::string::npos);
        }
    EXPECT_FALSE(exists("D.HPP"));
}

}  // namespace
