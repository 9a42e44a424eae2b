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
        declare("n", 496, 4);
        declare("one", 496, 4);
        declare("word", 460, 21);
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

TEST_F(HostArraysTest, ChangesTakeArraysAndForGivesItsCountFirst) {
    // A single variable among the arrays gives its value to every element.
    Compiled insert = compile("INSERT INTO staff(id, name, dept) VALUES (:ids, :names :inds, :one)");
    EXPECT_EQ(insert.sqlcode, 0) << insert.message;
    // FOR :n: the count is the first variable of the input SQLDA, which
    // holds one more than the section's inputs.
    Compiled held = compile("FOR :n UPDATE staff SET name = :names WHERE id = :ids");
    ASSERT_EQ(held.sqlcode, 0) << held.message;
    EXPECT_EQ(held.uses, (std::vector<uint32_t>{0, 0, 0}));
    bool input = false;
    for (const TaskEntry& task : held.tasks)
        if (task.code == 3) {
            input = true;
            EXPECT_EQ(task.value, 3u);
        }
    EXPECT_TRUE(input);
    Compiled literal = compile("FOR 100 DELETE FROM staff WHERE id = :ids");
    EXPECT_EQ(literal.sqlcode, 0) << literal.message;
}

// `:ids[i]` reaches the services as the undeclared «ids[i]»: one element,
// typed as the declared array's, whatever the index (a variable's is the
// program's to keep in range; a written one is checked).
TEST_F(HostArraysTest, OneElementIsAHostVariableOfTheElementsType) {
    for (const char* statement : {"SELECT id, name INTO :ids[i], :names[k] FROM staff WHERE id = :ids[0]",
                                  "SELECT id INTO :ids[99] FROM staff WHERE name = :names[7]",
                                  "UPDATE staff SET name = :names[k], id = :inds[n] WHERE id = :ids[n]"}) {
        SCOPED_TRACE(statement);
        Compiled compiled = compile(statement);
        EXPECT_EQ(compiled.sqlcode, 0) << compiled.message;
        EXPECT_FALSE(compiled.tasks.empty());
    }
    // The element of an array of numbers is a number: not a statement text.
    Compiled text = compile("PREPARE s FROM :ids[1]");
    EXPECT_EQ(text.sqlcode, -303) << text.message;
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
        // Arrays give values to changes only.
        {"SELECT id INTO :ids FROM staff WHERE name = :names", -2010,
         "variable names is a host array: arrays give values to INSERT, UPDATE and DELETE"},
        {"DECLARE d CURSOR FOR SELECT id FROM staff WHERE id = :ids", -2010, "variable ids is a host array"},
        {"UPDATE staff SET name = :names WHERE id = :ids RETURNING id INTO :one", -2010,
         "names is a host array"},
        // FOR: a literal from 1 to the elements a declaration shows, a
        // single integer, before a change.
        {"FOR 0 INSERT INTO staff(id, name) VALUES (:ids, :names)", -2010, "FOR 0 asks for no element"},
        {"FOR 101 INSERT INTO staff(id) VALUES (:ids)", -2010,
         "FOR 101 asks for more elements than ids has (100): nothing past an array is read"},
        {"FOR :names INSERT INTO staff(id) VALUES (:ids)", -2010, "FOR :names takes a single integer variable"},
        {"FOR :n SELECT id INTO :ids FROM staff", -84, "FOR limits the elements of host arrays an INSERT, UPDATE"},
        {"FOR :n DELETE FROM staff WHERE id = :ids RETURNING id INTO :ids", -84, "RETURNING ... INTO runs once"},
        {"FOR many INSERT INTO staff(id) VALUES (:ids)", -104, "FOR must be followed by a number of elements"},
        // Not declared at all: still the plain refusal.
        {"SELECT id INTO :other[3] FROM staff", -312, "other[3] is not declared"},
        // One element: a written index past the declared dimension, and an
        // element of a single string.
        {"SELECT id INTO :ids[100] FROM staff", -2010, "ids[100] is past the end of ids, whose elements run from "
                                                         "ids[0] to ids[99]"},
        {"SELECT name INTO :names[8] FROM staff", -2010, "past the end of names"},
        {"SELECT name INTO :word[2] FROM staff", -2010, "names one character of word"},
        // The element's type is the array's: a string element cannot take
        // a number's place where the services know better.
        {"SELECT id INTO :ids[i], :ids FROM staff", -2010, "mixes the array ids with the single variable ids[i]"},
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
