// "Did you mean": the nearest known statement word, table or column is
// appended to the services' message for an unknown one, and nothing is
// appended when no known name is near.
#include <gtest/gtest.h>

#include "services/suggestions.h"
#include "services_harness.h"

namespace vantor::services::testing {
namespace {

TEST(NearestName, OnlyASlipOfTheKeyboardIsNearEnough) {
    const std::vector<std::string> names = {"dept", "hired", "id", "name", "salary", "staff"};
    struct Case {
        const char* name;
        const char* nearest;
    };
    const Case cases[] = {
        {"salaryy", "salary"},  // one inserted
        {"slaary", "salary"},   // two neighbours swapped count once
        {"SALRY", "salary"},    // letter case ignored, one left out
        {"stf", ""},            // two left out of a short name is too far
        {"nmae", "name"},
        {"ix", "id"},           // one replaced in a short name
        {"xy", ""},
        {"employees", ""},
        {"name", ""},           // a known name suggests nothing
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nearestName(c.name, names), c.nearest);
    }
    // Of two as near, the first in the list.
    EXPECT_EQ(nearestName("dat", {"date", "data"}), "date");
}

TEST_F(StartedServicesTest, UnknownNamesGetTheNearestKnownOne) {
    // A table the program creates counts as known to the statements after it.
    ASSERT_EQ(compile("CREATE TABLE ledger(amount INTEGER, booked DATE)").sqlcode, 0);
    struct Case {
        const char* statement;
        int32_t code;
        const char* suggestion;  // nullptr: none
    };
    const Case cases[] = {
        {"SELECT id INTO :x FROM staf", -204, "staff"},
        {"SELECT id INTO :x FROM main.depts", -204, "dept"},
        {"SELECT id INTO :x FROM employees", -204, nullptr},
        {"SELECT salry INTO :x FROM staff", -206, "salary"},
        {"SELECT s.nmae INTO :name FROM staff AS s", -206, "name"},
        {"UPDATE ledger SET amonut = 1", -206, "amount"},
        {"SELECT bonus INTO :x FROM staff", -206, nullptr},
        {"SELEC id INTO :x FROM staff", -84, "SELECT"},
        {"delet FROM staff", -84, "DELETE"},
        {"FECTH c INTO :x", -84, "FETCH"},
        {"LOCK TABLE staff", -84, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        Compiled compiled = compile(c.statement);
        EXPECT_EQ(compiled.sqlcode, c.code) << compiled.message;
        std::string message = compiled.message;
        for (char& ch : message)
            if (ch == '\n') ch = ' ';
        if (c.suggestion == nullptr)
            EXPECT_EQ(message.find("did you mean"), std::string::npos) << message;
        else
            EXPECT_NE(message.find(std::string("; did you mean ") + c.suggestion + "? SQLSTATE="), std::string::npos)
                << message;
    }
}

}  // namespace
}  // namespace vantor::services::testing
