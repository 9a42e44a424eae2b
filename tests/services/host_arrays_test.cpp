// Host arrays at precompile time: the registered name of an array of
// strings, the reference past its end, and the rules the declarations show.
#include <gtest/gtest.h>

#include "services_harness.h"

namespace vantor::services::testing {
namespace {

class HostArraysTest : public StartedServicesTest {
protected:
    void SetUp() override {
        StartedServicesTest::SetUp();
        // As the declare section registers `char names[8][9];`,
        // `int ids[100];` and `short inds[100];`.
        declare("names[9]", 460, 8);
        declare("ids", 496, 100);
        declare("inds", 500, 100);
    }
};

TEST_F(HostArraysTest, TheArrayOfStringsIsNamedByItsBaseName) {
    Compiled compiled = compile("SELECT id, name INTO :ids, :names :inds FROM staff");
    EXPECT_EQ(compiled.sqlcode, 0) << compiled.message;
    EXPECT_EQ(compiled.uses, (std::vector<uint32_t>{2, 3, 9}));
    Compiled fetch = compile("DECLARE c CURSOR FOR SELECT id, name FROM staff");
    ASSERT_EQ(fetch.sqlcode, 0) << fetch.message;
    fetch = compile("FETCH c INTO :ids, :names");
    EXPECT_EQ(fetch.sqlcode, 0) << fetch.message;
}

TEST_F(HostArraysTest, BadUsesAreRefusedNamingTheVariable) {
    struct Case {
        const char* statement;
        int32_t code;
        const char* words;
    };
    const Case cases[] = {
        // The registered name with its brackets: an address past the array.
        {"SELECT name INTO :names[9] FROM staff", -312,
         "names element [9] of the array names, declared as names[8][9], whose elements run from names[0] to "
         "names[7]: it is past the array's end. Write :names to use the whole array"},
        {"UPDATE staff SET name = :names[9]", -312, "Write :names to use the whole array"},
        {"SELECT id, name INTO :ids, :name FROM staff", -2010,
         "mixes the array ids with the single variable name: make every INTO variable an array, or none"},
        {"UPDATE staff SET name = :names WHERE id = 1", -2010, "names is an array of strings"},
        // Not declared at all: still the plain refusal.
        {"SELECT id INTO :other[3] FROM staff", -312, "other[3] is not declared"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.statement);
        Compiled compiled = compile(test.statement);
        EXPECT_EQ(compiled.sqlcode, test.code) << compiled.message;
        EXPECT_NE(compiled.message.find(test.words), std::string::npos) << compiled.message;
        EXPECT_TRUE(compiled.tasks.empty());
    }
}

}  // namespace
}  // namespace vantor::services::testing
