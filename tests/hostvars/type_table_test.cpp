// The host-type table: its rows and the exact, case-sensitive lookup.
#include <gtest/gtest.h>

#include "hostvars/hostvars.h"

using namespace vantor::hostvars;

namespace {

TEST(TypeTable, AnswersItsRowsExactly) {
    HostVariables run;  // the host variables' part alone
    buildTypeTable(run);
    buildTypeTable(run);  // a second start-up must not repeat rows
    ASSERT_EQ(run.vtypeTable().size(), 10u);
    EXPECT_EQ(run.vtypeTable().front().name, "fchar");
    EXPECT_EQ(run.vtypeTable().back().name, "Boolean");

    struct Case {
        const char* name;
        int16_t sqlType;
        int16_t length;
        int32_t flag;
    };
    // A sample of the ten rows. With the size and the first and last names checked above, a
    // repeated or reordered table start-up shows without listing every row here.
    const Case found[] = {
        {"char", 460, 80, 0},   {"Boolean", 452, 1, 0}, {"IDate", 384, 10, 1},
        {"ZString", 452, 80, 1}, {"ITime", 388, 8, 1},  {"short", 500, 2, 0},
    };
    for (const Case& c : found) {
        SCOPED_TRACE(c.name);
        const Vtype* type = findVtype(run, c.name);
        // Ends the test on a missing row, since the checks below dereference the pointer.
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->sqlType, c.sqlType);
        EXPECT_EQ(type->length, c.length);
        EXPECT_EQ(type->flag, c.flag);
    }
    // Near misses must give null too: "Int" shows that case is not folded, and "char " that a
    // trailing blank is not trimmed before the comparison with "char".
    for (const char* name : {"long", "double", "Int", "unsigned", "signed", "", "char "}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(findVtype(run, name), nullptr);
    }
}

TEST(TypeTable, ValuesAreGivenInNameTypeLengthFlagOrder) {
    // The three numbers differ, so two arguments stored in each other's place would fail a check.
    Vtype type("x", 452, 80, 1);
    EXPECT_EQ(type.sqlType, 452);
    EXPECT_EQ(type.length, 80);
    EXPECT_EQ(type.flag, 1);
    // A default row has length 1, not 0, while its SQL type is 0.
    Vtype blank;
    EXPECT_EQ(blank.length, 1);
    EXPECT_EQ(blank.sqlType, 0);
}

}  // namespace
