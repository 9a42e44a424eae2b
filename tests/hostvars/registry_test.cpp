// The registry: IDs handed out at registration, what the services are told,
// the lookups by name and by ID and the dump in the monitor file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "driver/driver.h"
#include "hostvars/hostvars.h"
#include "support/declared_variable.h"
#include "support/monitor_capture.h"
#include "support/scripted_services.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

class Registry : public ::testing::Test {
protected:
    void SetUp() override {
        scripted::reset();
        buildTypeTable(run);
        monitor = std::make_unique<MonitorCapture>(run);
    }

    // The whole precompilation: the registry declares through it to the
    // services and reports failed lookups into its monitor file.
    Precompilation run;
    std::unique_ptr<MonitorCapture> monitor;
};

TEST_F(Registry, HandsOutIdsAndTellsTheServicesWhereTheVariableWasDeclared) {
    scripted::script().hostVariableAnswer = [](const scripted::HostVariableCall& call) {
        return call.name == "bad" ? -1 : 0;
    };
    struct Case {
        const char* name;
        const char* type;
        bool inSection;
        int32_t id;
        uint16_t location;
    };
    const Case cases[] = {
        {"qty", "short", true, 1, 0},
        {"bad", "char", true, 2, 0},  // rejected, still uses up its ID
        {"city", "char", false, 3, 1},
        {"qty", "int", false, 4, 1},  // the same name again is a new record
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run.setInDeclareSection(c.inSection);
        Variable& stored = declareVariable(run, c.name, c.type);
        EXPECT_EQ(stored.id, c.id);
        EXPECT_EQ(run.variableCount(), c.id);
        ASSERT_EQ(run.variableRegistry().size(), size_t(c.id));
        const scripted::HostVariableCall& call = scripted::record().hostVariables.back();
        EXPECT_EQ(call.name, c.name);
        EXPECT_EQ(call.id, c.id);
        EXPECT_EQ(call.location, c.location);
        EXPECT_EQ(call.sqlType, findVtype(run, c.type)->sqlType);
        EXPECT_EQ(call.sqlLength, findVtype(run, c.type)->length);
    }
    // Only the rejected registration fetched a message, and it wrote nothing.
    EXPECT_EQ(scripted::record().messageCalls, 1);
    EXPECT_EQ(scripted::record().lastMessageFile, "sqlzk001.mo");
    EXPECT_EQ(scripted::record().lastBufferSize, 255);
    EXPECT_EQ(monitor->text(), "");
}

TEST_F(Registry, FindsByNameTheFirstExactMatch) {
    Variable& first = declareVariable(run, "qty", "short");
    declareVariable(run, "qty", "int");
    declareVariable(run, "Qty", "float");
    EXPECT_EQ(findVariableByName(run, "qty"), &first);
    EXPECT_EQ(findVariableByName(run, "Qty")->id, 3);
    EXPECT_EQ(findVariableByName(run, "QTY"), nullptr);
    EXPECT_EQ(findVariableByName(run, "qt"), nullptr);
    EXPECT_EQ(findVariableByName(run, "qty "), nullptr);
    // The stored record itself is handed out, and stays put as the registry grows.
    for (int i = 0; i < 1000; ++i) declareVariable(run, "v" + std::to_string(i), "int");
    findVariableByName(run, "qty")->qualifier = "s.";
    EXPECT_EQ(first.qualifier, "s.");
    EXPECT_EQ(first.id, 1);
}

TEST_F(Registry, LookupsSeeRecordsAppendedAfterThemAndNothingOfAnotherPrecompilation) {
    // A lookup before a name exists, then the name appended twice: the
    // first of the two is found, also by a later lookup.
    EXPECT_EQ(findVariableByName(run, "late"), nullptr);
    Variable& late = declareVariable(run, "late", "int");
    declareVariable(run, "late", "short");
    EXPECT_EQ(findVariableByName(run, "late"), &late);
    Variable& placeholder = findVariableById(run, 9);  // appended by a failed lookup
    EXPECT_EQ(findVariableByName(run, "Unknown - error"), &placeholder);

    Precompilation next;
    buildTypeTable(next);
    EXPECT_EQ(findVariableByName(next, "late"), nullptr);
    declareVariable(next, "other", "int");
    Variable& again = declareVariable(next, "late", "float");
    EXPECT_EQ(findVariableByName(next, "late"), &again);
    EXPECT_EQ(again.sqlType, 480);
    EXPECT_EQ(findVariableByName(run, "late"), &late);
}

TEST_F(Registry, FindsByIdAndReportsAMissingOne) {
    declareVariable(run, "a", "int");
    declareVariable(run, "b", "short");
    const std::string dumpOfTwo =
        "All registered host variables \n "
        "Name: a  Len: 4  Type: 496 int ID: 1\n"
        "Name: b  Len: 2  Type: 500 short ID: 2\n";
    struct Case {
        int32_t id;
        const char* name;
        int32_t foundId;
        size_t registrySize;  // after the lookup
        std::string monitorAdds;
    };
    const Case cases[] = {
        {2, "b", 2, 2, ""},
        {1, "a", 1, 2, ""},
        {0, "a", 1, 2, ""},
        {-7, "a", 1, 2, ""},
        {3, "Unknown - error", 3, 3,
         "Internal error in program; Variable ID 3Does not exist \n" + dumpOfTwo},
        {3, "Unknown - error", 3, 3, ""},  // the placeholder now answers silently
        {7, "Unknown - error", 7, 4,
         "Internal error in program; Variable ID 7Does not exist \n" + dumpOfTwo +
             "Name: Unknown - error  Len: 0  Type: 0  ID: 3\n"},
    };
    std::string expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        Variable& found = findVariableById(run, c.id);
        EXPECT_EQ(found.name, c.name);
        EXPECT_EQ(found.id, c.foundId);
        EXPECT_EQ(run.variableRegistry().size(), c.registrySize);
        EXPECT_EQ(run.variableCount(), 2);
        expected += c.monitorAdds;
        EXPECT_EQ(monitor->text(), expected);
    }
    // An ID beyond the registry is missing each time it is asked for.
    std::size_t before = monitor->text().size();
    EXPECT_EQ(findVariableById(run, 7).name, "Unknown - error");
    EXPECT_EQ(run.variableRegistry().size(), 5u);
    EXPECT_EQ(monitor->text().substr(before, 56),
              "Internal error in program; Variable ID 7Does not exist \n");
    EXPECT_EQ(scripted::record().hostVariables.size(), 2u);  // placeholders are not declared
}

TEST_F(Registry, FindsLaterVariablesByTheirIdAfterAPlaceholder) {
    declareVariable(run, "a", "int");
    findVariableById(run, 5);  // a placeholder with ID 5 now stands at position 2
    Variable& b = declareVariable(run, "b", "short");
    ASSERT_EQ(b.id, 2);
    std::string before = monitor->text();
    EXPECT_EQ(&findVariableById(run, 2), &b);
    EXPECT_EQ(findVariableById(run, 1).name, "a");
    EXPECT_EQ(run.variableRegistry().size(), 3u);
    EXPECT_EQ(monitor->text(), before);
}

TEST_F(Registry, FindsEachIdFromItsPositionOnBehindSeveralPlaceholders) {
    // a(1), then placeholders for 4 and 2, then b(2), c(3), d(4): each ID's
    // record is the first one holding it from the ID's position on.
    declareVariable(run, "a", "int");
    findVariableById(run, 4);
    findVariableById(run, 2);
    Variable& b = declareVariable(run, "b", "int");
    Variable& c = declareVariable(run, "c", "int");
    Variable& d = declareVariable(run, "d", "int");
    std::string before = monitor->text();
    EXPECT_EQ(&findVariableById(run, 4), &d);
    EXPECT_EQ(&findVariableById(run, 3), &c);
    // The placeholder for 2 stands at position 3, before b.
    EXPECT_EQ(findVariableById(run, 2).name, "Unknown - error");
    EXPECT_EQ(&run.variableRegistry()[3], &b);
    EXPECT_EQ(run.variableRegistry().size(), 6u);
    EXPECT_EQ(monitor->text(), before);
}

TEST_F(Registry, StopsReportingOnceTheReportsHaveReachedTheirLimit) {
    for (int i = 0; i < 1000; ++i) declareVariable(run, "v" + std::to_string(i), "int");
    // Every report lists the whole registry, as it stands at the failure.
    int32_t missing = 5000;
    while (monitor->size() < lookupReportLimit) findVariableById(run, missing++);
    const std::string text = monitor->text();
    std::string last = "Internal error in program; Variable ID " + std::to_string(missing - 1) + "Does not exist \n";
    std::size_t at = text.rfind(last);
    ASSERT_NE(at, std::string::npos);
    std::string dump = "All registered host variables \n ";
    for (const Variable& v : run.variableRegistry())
        if (&v != &run.variableRegistry().back()) dump += "Name: " + v.name + "  Len: " + std::to_string(v.length) +
                                                      "  Type: " + std::to_string(v.sqlType) + " " + v.typeName +
                                                      " ID: " + std::to_string(v.id) + "\n";
    EXPECT_EQ(text.substr(at), last + dump);

    // Then one line says so, and later failures write nothing; each still
    // appends its placeholder.
    std::size_t size = run.variableRegistry().size();
    std::string before = text;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(findVariableById(run, missing++).name, "Unknown - error");
    EXPECT_EQ(monitor->text(),
              before + "Internal error in program; more Variable IDs do not exist; they are not reported \n");
    EXPECT_EQ(run.variableRegistry().size(), size + 3);
}

TEST_F(Registry, DumpsAnEmptyRegistryAsItsHeader) {
    dumpRegistry(run, run.monitorFile());
    EXPECT_EQ(monitor->text(), "All registered host variables \n ");
}

}  // namespace
