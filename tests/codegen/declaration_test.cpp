// The declaration parser: which lines of a declare section register a
// variable, and with which name, SQL type, length and pointer mark.
#include "codegen_fixture.h"

namespace {

class Declaration : public CodegenTest {
protected:
    // One line of a declare section, parsed and what it registers declared
    // to the services, as the source pass does.
    void declareLine(const std::string& line) {
        if (Variable* registered = parseDeclaration(run, line)) declareVariable(run, *registered);
    }
};

TEST_F(Declaration, RegistersTheVariableALineDeclares) {
    struct Case {
        std::string line;
        std::string name;
        uint16_t sqlType;
        uint16_t length;
        int32_t isPointer;
        std::string typeName;
        int32_t typeFlag;
    };
    const Case cases[] = {
        {"char name[21];", "name", 460, 21, 0, "char", 0},
        {"unsigned short int *p[10];", "p", 500, 10, 1, "short", 0},
        {"char *msg;", "msg", 460, 80, 1, "char", 0},
        {"char *names[5];", "names", 460, 5, 1, "char", 0},
        // A char without a dimension or "*" is one byte.
        {"char c;", "c", 460, 1, 0, "char", 0},
        {"unsigned char c;", "c", 460, 1, 0, "char", 0},
        {"short int count;", "count", 500, 2, 0, "short", 0},
        // A C++ long is 8 bytes; written "long int" it is declared so.
        {"long int total;", "total", 496, 8, 0, "int", 0},
        {"unsigned long int total;", "total", 496, 8, 0, "int", 0},
        {"long int *tp;", "tp", 496, 8, 1, "int", 0},
        {"double rate;", "rate", 480, 8, 0, "float", 0},
        // A C++ float is 4 bytes; an array dimension still decides.
        {"float rate;", "rate", 480, 4, 0, "float", 0},
        {"float *rp;", "rp", 480, 4, 1, "float", 0},
        {"float rates[3];", "rates", 480, 3, 0, "float", 0},
        {"float double_rate;", "float_rate", 480, 4, 0, "float", 0},
        {"unsigned x;", "x", 496, 4, 0, "int", 0},
        {"x;", "x", 496, 4, 0, "int", 0},
        {"IDate hired;", "hired", 384, 10, 0, "IDate", 1},
        {"ZString z;", "z", 452, 80, 0, "ZString", 1},
        {"Boolean done;", "done", 452, 1, 0, "Boolean", 0},
        {"\tint\tcount ;", "count", 496, 4, 0, "int", 0},
        // The rewrites also act inside names.
        {"int double_count;", "float_count", 496, 4, 0, "int", 0},
        {"int a, b;", "a,", 496, 4, 0, "int", 0},
        {"int x = 5;", "x", 496, 4, 0, "int", 0},
        {"int x=5;", "x=5", 496, 4, 0, "int", 0},
        {"int y = 2*3;", "y", 496, 4, 1, "int", 0},
        {"char buf[MAXLEN];", "buf", 460, 0, 0, "char", 0},
        {"char buf[];", "buf", 460, 0, 0, "char", 0},
        {"char buf[ -1];", "buf", 460, 65535, 0, "char", 0},
        {"char buf[65537];", "buf", 460, 1, 0, "char", 0},
        // 10^20 - 1 is 65535 modulo 2^16.
        {"char big[99999999999999999999];", "big", 460, 65535, 0, "char", 0},
        {"char grid[10][20];", "grid[20]", 460, 10, 0, "char", 0},
        // Without a "]" after the first "[" the type's length stands.
        {"char buf[10;", "buf[10", 460, 80, 0, "char", 0},
        {"char buf]10[;", "buf]10[", 460, 80, 0, "char", 0},
        {"int;", "int", 496, 4, 0, "int", 0},
        // Bytes: a character variable to the table; the run-time sees the
        // unsigned char.
        {"unsigned char data[16];", "data", 460, 16, 0, "char", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        restart();
        run.setInDeclareSection(true);
        declareLine(c.line);
        ASSERT_EQ(run.variableRegistry().size(), 1u);
        const Variable& v = run.variableRegistry().back();
        EXPECT_EQ(v.name, c.name);
        EXPECT_EQ(v.sqlType, c.sqlType);
        EXPECT_EQ(v.length, c.length);
        EXPECT_EQ(v.isPointer, c.isPointer);
        EXPECT_EQ(v.typeName, c.typeName);
        EXPECT_EQ(v.typeFlag, c.typeFlag);
        EXPECT_EQ(v.id, 1);
        // The services are told the same, as declared inside the section.
        ASSERT_EQ(scripted::record().hostVariables.size(), 1u);
        const scripted::HostVariableCall& call = scripted::record().hostVariables.back();
        EXPECT_EQ(call.name, c.name);
        EXPECT_EQ(call.sqlType, c.sqlType);
        EXPECT_EQ(call.sqlLength, c.length);
        EXPECT_EQ(call.location, 0);
    }

    const char* const passedOver[] = {
        "", "    ", "long total;", "long double d;", "static int x;", "struct s v;", "char* p;",
        "Int i;", "const char *msg;", "int constant;",
        // The fixed-width and standard names are none of the table's.
        "int64_t n;", "long long n;", "std::int32_t n;",
    };
    for (const char* line : passedOver) {
        SCOPED_TRACE(line);
        restart();
        run.setInDeclareSection(true);
        declareLine(line);
        EXPECT_TRUE(run.variableRegistry().empty());
        EXPECT_TRUE(scripted::record().hostVariables.empty());
    }
}

TEST_F(Declaration, RejectedRegistrationIsStillAppended) {
    scripted::script().hostVariableAnswer = [](const scripted::HostVariableCall&) { return -1; };
    run.setInDeclareSection(true);
    declareLine("int a;");
    declareLine("int a;");
    ASSERT_EQ(run.variableRegistry().size(), 2u);
    EXPECT_EQ(run.variableRegistry()[1].id, 2);
    EXPECT_EQ(findVariableByName(run, "a")->id, 1);
    EXPECT_EQ(monitor->text(), "");
}

}  // namespace
