// Comment stripping: line and block comments, the depth a block comment
// carries to the following lines, SQL line comments on continuation lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/driver.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

// Drives the comment stripper over tables of source lines and checks both the text that is left
// and the block-comment depth after each line. A Case holds consecutive Lines, and one depth
// variable runs through them, so what one line leaves open decides how the next is read. A
// separate test feeds one very long line to show that the number of comments on it does not
// matter.
struct Line {
    std::string text;
    bool sqlMode;
    std::string expected;
    int depthAfter;
};

struct Case {
    const char* name;
    std::vector<Line> lines;  // stripped in order, the depth carried along
};

TEST(StripComments, LinesAndTheDepthTheyCarry) {
    const Case cases[] = {
        {"no comment", {{"int x = 1;", false, "int x = 1;", 0}}},
        {"block comment inside a line", {{"a /* b */ c", false, "a  c", 0}}},
        {"two block comments", {{"a /* b */ c /* d */ e", false, "a  c  e", 0}}},
        {"line comment", {{"x = 1; // note", false, "x = 1; ", 0}}},
        {"comment over three lines",
         {{"int x; /* start", false, "int x; ", 1},
          {"still comment", false, "", 1},
          {"end */ y = 1;", false, " y = 1;", 0}}},
        {"close directly before code", {{"/* a", false, "", 1}, {"end */x", false, "x", 0}}},
        {"a line comment is cut before a block comment is looked for",
         {{"x /* a // b */ y", false, "x ", 1}, {"more */ z", false, " z", 0}}},
        {"a block comment mark after a line comment is nothing", {{"a // b /* c", false, "a ", 0}}},
        {"the close is searched from the first character", {{"/*/ z */", false, " z */", 0}}},
        {"a close in front of the opening mark ends the comment",
         {{"a */ b /* c */ d", false, "a */ b  b  d", 0}}},
        {"an empty block comment", {{"a/**/b", false, "ab", 0}}},
        {"a closing mark outside a comment is kept", {{"a */ b", false, "a */ b", 0}}},
        {"SQL comment on a continuation line", {{"SELECT A -- the key", true, "SELECT A ", 0}}},
        {"SQL comment mark outside SQL mode", {{"SELECT A -- the key", false, "SELECT A -- the key", 0}}},
        {"a mark inside quotes counts", {{"WHERE K = 'a--b'", true, "WHERE K = 'a", 0}}},
        {"three dashes", {{"A ---", true, "A ", 0}}},
        {"SQL comment marks count inside a block comment", {{"A /* -- */ B", true, "A ", 1}}},
        {"SQL mode closes an open comment first",
         {{"/* open", false, "", 1}, {"x */ WHERE A = 1 -- why", true, " WHERE A = 1 ", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must start at 0 for each case and live outside the inner loop, because stripComments
        // both reads and updates it.
        int depth = 0;
        for (const Line& line : c.lines) {
            SCOPED_TRACE(line.text);
            std::string text = line.text;
            stripComments(text, line.sqlMode, depth);
            EXPECT_EQ(text, line.expected);
            EXPECT_EQ(depth, line.depthAfter);
        }
    }
}

TEST(StripComments, LongLineOfCommentsNeedsNoDeepStack) {
    int depth = 0;
    std::string text;
    // Builds 250000 characters with 50000 empty comments on one line; a stripper that called
    // itself once per comment would nest 50000 calls deep.
    for (int i = 0; i < 50000; ++i) text += "x/**/";
    stripComments(text, false, depth);
    EXPECT_EQ(text, std::string(50000, 'x'));
    EXPECT_EQ(depth, 0);
}

}  // namespace
