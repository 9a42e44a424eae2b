// The source pass's line reader against std::getline: the same lines for
// texts that end with and without a newline, empty lines, carriage
// returns, and lines longer than the reader's block.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "driver/source_lines.h"

using vantor::driver::SourceLines;

namespace {

std::vector<std::string> byGetline(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> bySourceLines(const std::string& text) {
    std::istringstream in(text);
    SourceLines reader(in);
    std::vector<std::string> lines;
    for (std::string line; reader.next(line);) lines.push_back(line);
    return lines;
}

TEST(SourceLines, GivesTheLinesStdGetlineGives) {
    const std::string longLine(200 * 1024, 'x');
    const std::string texts[] = {
        "",
        "\n",
        "\n\n",
        "one",
        "one\n",
        "one\ntwo",
        "one\n\ntwo\n\n",
        "dos\r\nline\r\n",
        longLine,
        longLine + "\n" + longLine,
        "a\n" + longLine + "\nb\n",
        // A newline right at the end of a block.
        std::string(64 * 1024 - 1, 'y') + "\nz",
        std::string(64 * 1024, 'y') + "\nz\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text.size() < 40 ? text : "(" + std::to_string(text.size()) + " characters)");
        EXPECT_EQ(bySourceLines(text), byGetline(text));
    }
}

}  // namespace
