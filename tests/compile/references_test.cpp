// Reference resolution: declared names are found exactly, undeclared ones
// are registered once, without a type, and declared to the services.
#include "compile_fixture.h"

namespace {

using References = CompileTest;

// Declaring a name twice leaves two records, and a lookup returns the earlier one. The address of
// the first is compared after the second was added, so records must stay in place as the registry
// grows.
TEST_F(References, FindsTheFirstDeclarationExactly) {
    Variable& first = declareVariable(run, "qty", "short");
    declareVariable(run, "qty", "int");
    EXPECT_EQ(&resolveHostVariable(run, "qty"), &first);
    EXPECT_EQ(scripted::record().hostVariables.size(), 2u);

    Variable& upper = resolveHostVariable(run, "QTY");  // letter case counts
    EXPECT_EQ(upper.id, 3);
    EXPECT_EQ(upper.typeName, "Unknown variable - should be SQLDA");
    EXPECT_EQ(upper.length, 0);
    EXPECT_EQ(upper.sqlType, 0);
}

TEST_F(References, RegistersAnUndeclaredNameOnce) {
    struct Case {
        const char* name;
        bool inSection;
        int32_t id;
        size_t declaredSoFar;
        uint16_t location;
    };
    // The rows share one registry and build on each other. IDs count from 1 in order of
    // registration, so an ID is the record's index plus one. The location is that of the latest
    // declaration made to the services: row three finds x and still sees the 1 of the empty name,
    // and row five sees the 0 that y got inside the section.
    const Case cases[] = {
        {"x", false, 1, 1, 1},
        {"", false, 2, 2, 1},  // the empty name is a name like any other
        {"x", true, 1, 2, 1},  // found, not declared again
        {"y", true, 3, 3, 0},
        {"", false, 2, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.setInDeclareSection(c.inSection);
        Variable& variable = resolveHostVariable(run, c.name);
        EXPECT_EQ(variable.name, c.name);
        EXPECT_EQ(variable.id, c.id);
        EXPECT_EQ(&run.variableRegistry()[size_t(c.id) - 1], &variable);
        ASSERT_EQ(scripted::record().hostVariables.size(), c.declaredSoFar);
        EXPECT_EQ(scripted::record().hostVariables.back().location, c.location);
        EXPECT_EQ(scripted::record().hostVariables.back().sqlType, 0);
        EXPECT_EQ(scripted::record().hostVariables.back().sqlLength, 0);
    }
}

// The services refuse both declarations, yet both names keep their records, the second token
// carries ID 2, and the monitor file stays empty.
TEST_F(References, KeepsARejectedRegistrationAndGoesOn) {
    scripted::script().hostVariableAnswer = [](const scripted::HostVariableCall&) { return -1; };
    compile("EXEC SQL SELECT a INTO :x, :y FROM t;");
    ASSERT_EQ(run.variableRegistry().size(), 2u);
    EXPECT_EQ(lastCompile().tokens[1].id, 2u);
    EXPECT_EQ(monitor->text(), "");
}

}  // namespace
