// The prologue with the program identifier, the SQLDA include and the
// database start with its name taken from the statement text.
#include "codegen_fixture.h"
#include "driver/driver.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

using Prologue = CodegenTest;

TEST_F(Prologue, DeclaresEverythingTheCallsUseAndTheProgramIdInHex) {
    // The cast keeps the low byte: 37 * 7 = 259 becomes 0x3 and 38 * 7 = 266 becomes 0xa. The
    // values set by hand below add a zero byte, a one-digit value and the largest byte, which show
    // that bytes are written without a leading zero and without a sign.
    for (int i = 0; i < 40; ++i) run.programId()[i] = (unsigned char)(i * 7);
    run.programId()[0] = 0x00;
    run.programId()[1] = 0x0a;
    run.programId()[39] = 0xff;
    std::ostringstream out;
    emitPrologue(run, out);
    // Hex output stays switched on in a stream until it is reset; if emitPrologue left it on, this
    // would add ff, and later ids and lengths in the same file would come out in hex too.
    out << 255;  // numbers after the prologue are decimal again
    EXPECT_EQ(out.str(),
              "#include <sqlda.h>   // sqlda structure \n"
              "#include <sqlca.h>   // sqlca structre \n"
              "#include <sqlaprep.h> // api(s) for most calls \n"
              "#include <sqlenv.h>   // api(s) for start & stop db \n"
              "sqlca sqlca; \n"
              "typedef int  Boolean; \n"
              "#define false 0\n"
              "#define true 1 \n"
              "Boolean _sqlfound = false;\n"
              "Boolean _sqlerror = false;\n"
              "Boolean _sqlwarn = false; \n"
              "int _RC;\n"
              "const unsigned char sqla_program_id[40] = {\n"
              "       0x0,0xa,0xe,0x15,0x1c,0x23,0x2a,0x31,0x38,0x3f,\n"
              "       0x46,0x4d,0x54,0x5b,0x62,0x69,0x70,0x77,0x7e,0x85,\n"
              "       0x8c,0x93,0x9a,0xa1,0xa8,0xaf,0xb6,0xbd,0xc4,0xcb,\n"
              "       0xd2,0xd9,0xe0,0xe7,0xee,0xf5,0xfc,0x3,0xa,0xff};\n"
              "\n"
              "255");
}

// /T: the same names, each the calling thread's own; the identifier as
// without it.
TEST_F(Prologue, PerThreadFormUnderTheTOption) {
    for (int i = 0; i < 40; ++i) run.programId()[i] = (unsigned char)i;
    // The form is a setting of the run that emitPrologue reads while writing, so it must be set
    // before the call. It can be switched off before the comparison because out already holds the
    // text.
    run.setPerThread(true);
    std::ostringstream out;
    emitPrologue(run, out);
    run.setPerThread(false);
    // The define has to come before the includes, or the headers could not see it. sqlca becomes a
    // reference, so generated lines with &sqlca or sqlca.sqlcode read the same in both forms. The
    // program identifier is constant and needs no copy for each thread.
    EXPECT_EQ(out.str(),
              "#define VANTOR_PER_THREAD 1\n"
              "#include <sqlda.h>   // sqlda structure \n"
              "#include <sqlca.h>   // sqlca structre \n"
              "#include <sqlaprep.h> // api(s) for most calls \n"
              "#include <sqlenv.h>   // api(s) for start & stop db \n"
              "[[maybe_unused]] static thread_local sqlca& sqlca = *vantor_sqlca(); \n"
              "typedef int  Boolean; \n"
              "#define false 0\n"
              "#define true 1 \n"
              "[[maybe_unused]] static thread_local Boolean _sqlfound = false;\n"
              "[[maybe_unused]] static thread_local Boolean _sqlerror = false;\n"
              "[[maybe_unused]] static thread_local Boolean _sqlwarn = false; \n"
              "[[maybe_unused]] static thread_local int _RC;\n"
              "const unsigned char sqla_program_id[40] = {\n"
              "       0x0,0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8,0x9,\n"
              "       0xa,0xb,0xc,0xd,0xe,0xf,0x10,0x11,0x12,0x13,\n"
              "       0x14,0x15,0x16,0x17,0x18,0x19,0x1a,0x1b,0x1c,0x1d,\n"
              "       0x1e,0x1f,0x20,0x21,0x22,0x23,0x24,0x25,0x26,0x27};\n"
              "\n");
}

TEST_F(Prologue, DatabaseStartTakesTheNameAtItsPlace) {
    struct Case {
        const char* label;
        char mode;
        std::string text;
        uint32_t place;  // length << 16 | 0-based start
        std::string name;
    };
    // "CONNECT TO " has 11 characters, so start 11 is the S of SAMPLE and length 6 ends at its E.
    // Length 10 takes the 7 characters left in the text and fills up with 3 blanks; a start of 500
    // yields blanks only. The length is thus kept whatever the text holds. Unlike the name of an
    // include, this one keeps its outer blanks, as the last row shows.
    const Case cases[] = {
        {"share", 'S', "CONNECT TO SAMPLE ", 6u << 16 | 11, "SAMPLE"},
        {"exclusive", 'X', "CONNECT TO SAMPLE IN EXCLUSIVE MODE ", 6u << 16 | 11, "SAMPLE"},
        {"past the end", 'S', "CONNECT TO SAMPLE ", 10u << 16 | 11, "SAMPLE    "},
        {"outside the text", 'S', "CONNECT TO SAMPLE ", 3u << 16 | 500, "   "},
        {"empty place", 'S', "CONNECT TO SAMPLE ", 0u << 16 | 11, ""},
        {"no trimming", 'S', "START USING DATABASE  db ", 5u << 16 | 20, "  db "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::ostringstream out;
        // The mode character goes between the quotes of the sqlestrd call as it is; it does not
        // affect how the name is cut out.
        emitDatabaseStart(c.mode, c.text, c.place, out);
        EXPECT_EQ(out.str(), "\n  unsigned char dbname[]= \"" + c.name + "\";\n" +
                                 "     _RC = sqlestrd(dbname, '" + c.mode + "',&sqlca);\n");
    }
}

TEST_F(Prologue, DatabaseTasksOfTheWalkCarryTheirModeAndStatementText) {
    std::string text = "CONNECT TO SAMPLE ";
    // Task 16 starts the database shared and task 14 exclusively, each with the place of the name
    // as its value. Task 15 writes the stop call, which takes no name. The walk has to hand on the
    // statement text, since the tasks hold only a position in it.
    std::string block = walk({{16, 6u << 16 | 11}, {14, 6u << 16 | 11}, {15, 0}}, text);
    EXPECT_EQ(block,
              "\n  unsigned char dbname[]= \"SAMPLE\";\n     _RC = sqlestrd(dbname, 'S',&sqlca);\n"
              "\n  unsigned char dbname[]= \"SAMPLE\";\n     _RC = sqlestrd(dbname, 'X',&sqlca);\n"
              "    _RC = sqlestpd(&sqlca);  \n");
}

}  // namespace
