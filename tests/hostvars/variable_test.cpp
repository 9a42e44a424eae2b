// The Variable record's operations: naming, typing and the printed line.
#include <gtest/gtest.h>

#include <sstream>

#include "hostvars/hostvars.h"

using namespace vantor::hostvars;

namespace {

TEST(SetName, TrimsBlanksThenSemicolonsFromBothEnds) {
    struct Case {
        const char* text;
        const char* name;
    };
    // For " qty; " the blanks go first, leaving "qty;", and then the semicolon. In "; x ;" the
    // blanks reach the ends only once the semicolons are gone, so they stay. Tabs and commas are
    // not trimmed, nor is a semicolon in the middle.
    const Case cases[] = {
        {" qty; ", "qty"},     {"qty;; ", "qty"},     {"qty,", "qty,"},   {"a;b", "a;b"},
        {" ; ; ", ""},         {"; x ;", " x "},      {"\tx", "\tx"},     {"", ""},
        {"Unknown - error", "Unknown - error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Variable variable;
        // Set beforehand to show that naming leaves the ID alone.
        variable.id = 7;
        setName(variable, c.text);
        EXPECT_EQ(variable.name, c.name);
        EXPECT_EQ(variable.id, 7);
    }
}

TEST(VariableTyping, KeepsNameIdAndQualifier) {
    Variable variable;
    variable.name = "p";
    variable.id = 5;
    variable.qualifier = "s.";
    // Starts as 1 so that the check for 0 proves setFromType clears it: giving a variable a type
    // also drops its pointer mark.
    variable.isPointer = 1;
    setFromType(variable, Vtype("IDate", 384, 10, 1));
    EXPECT_EQ(variable.length, 10);
    EXPECT_EQ(variable.sqlType, 384);
    EXPECT_EQ(variable.typeName, "IDate");
    EXPECT_EQ(variable.typeFlag, 1);
    EXPECT_EQ(variable.isPointer, 0);

    // Set again because setFromType has just cleared it; without this the check after markUnknown
    // would pass even if markUnknown left the field alone.
    variable.isPointer = 1;
    markUnknown(variable);
    EXPECT_EQ(variable.length, 0);
    EXPECT_EQ(variable.sqlType, 0);
    EXPECT_EQ(variable.typeName, "Unknown variable - should be SQLDA");
    EXPECT_EQ(variable.typeFlag, 0);
    EXPECT_EQ(variable.isPointer, 0);
    EXPECT_EQ(variable.name, "p");
    EXPECT_EQ(variable.id, 5);
    EXPECT_EQ(variable.qualifier, "s.");
}

TEST(PrintVariable, WritesOneLine) {
    struct Case {
        const char* name;
        uint16_t length;
        uint16_t sqlType;
        const char* typeName;
        int32_t id;
        const char* line;
    };
    // An empty type name still leaves its blank on each side, hence two blanks before "ID:".
    // Length and SQL type print as unsigned, so 65535 must not turn into -1, while the ID keeps
    // its sign.
    const Case cases[] = {
        {"qty", 2, 500, "short", 3, "Name: qty  Len: 2  Type: 500 short ID: 3\n"},
        {"x", 0, 0, "Unknown variable - should be SQLDA", 4,
         "Name: x  Len: 0  Type: 0 Unknown variable - should be SQLDA ID: 4\n"},
        {"big", 65535, 65535, "", -2, "Name: big  Len: 65535  Type: 65535  ID: -2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Variable variable;
        variable.name = c.name;
        variable.length = c.length;
        variable.sqlType = c.sqlType;
        variable.typeName = c.typeName;
        variable.id = c.id;
        // Appears in none of the expected lines: the printed name comes without its qualifier.
        variable.qualifier = "ignored.";
        std::ostringstream out;
        // Comparing addresses checks that the very stream passed in is returned, so calls can be
        // chained.
        EXPECT_EQ(&printVariable(out, variable), &out);
        EXPECT_EQ(out.str(), c.line);
    }
}

}  // namespace
