// The code table and the filling of an sqlca: docs/errors.md lists exactly
// the table's codes with their SQLSTATEs, and a failure goes into an sqlca
// the same way whoever reports it.
#include <cctype>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "interface/code_table.h"
#include "interface/sqlca_fill.h"

namespace vantor {
namespace {

// The rows of the table in docs/errors.md: the sqlcode (the number its
// first cell starts with) and the second cell, the SQLSTATE with any words
// after it.  A code may stand in several rows (0 with its warning, -818
// with its two causes).
std::multimap<int32_t, std::string> documentedCodes() {
    // VANTOR_SOURCE_DIR has to be a string literal, as it is joined to the path at compile time.
    std::ifstream doc(VANTOR_SOURCE_DIR "/docs/errors.md");
    // An EXPECT because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. If the file cannot be read, the loop ends at once and the check
    // for an empty result fails as well.
    EXPECT_TRUE(doc) << "docs/errors.md cannot be read";
    std::multimap<int32_t, std::string> codes;
    bool inTable = false;
    for (std::string line; std::getline(doc, line);) {
        if (line.rfind("| sqlcode | SQLSTATE |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        // The first line that does not begin with a bar ends the table, so later tables in the
        // document are not read.
        if (line.empty() || line[0] != '|') break;
        if (line.rfind("|---", 0) == 0) continue;
        std::vector<std::string> cells;
        // Dropping the leading bar makes the sqlcode cell number 0; otherwise an empty cell would
        // come first. A row starting "| -818 |" gives " -818 " as cells[0].
        std::stringstream row(line.substr(1));
        for (std::string cell; std::getline(row, cell, '|');) cells.push_back(cell);
        EXPECT_GE(cells.size(), 2u) << line;
        // EXPECT_GE reports a short row but goes on, so this skip is what keeps cells[1] within
        // bounds.
        if (cells.size() < 2) continue;
        const std::size_t start = cells[0].find_first_not_of(' ');
        // The npos test must come first, since a blank cell has no character at start. The cast is
        // needed because isdigit is undefined for negative char values.
        const bool number = start != std::string::npos &&
                            (std::isdigit(static_cast<unsigned char>(cells[0][start])) || cells[0][start] == '-');
        EXPECT_TRUE(number) << "a row that starts with no sqlcode: " << line;
        if (!number) continue;
        // stoi skips the leading blanks and stops after the digits, so words that follow the
        // number in the cell do no harm.
        const int32_t code = std::stoi(cells[0]);
        const std::string state = cells[1].substr(cells[1].find_first_not_of(' '));
        codes.emplace(code, state);
    }
    EXPECT_FALSE(codes.empty()) << "no table of codes found in docs/errors.md";
    return codes;
}

TEST(CodeTable, DocsListExactlyTheCodesOfTheTable) {
    const std::multimap<int32_t, std::string> documented = documentedCodes();
    std::set<int32_t> inTable;
    for (const CodeRow& row : codeTable()) {
        SCOPED_TRACE(row.sqlcode);
        // insert reports false in second when the code is already in the set, which is how a
        // duplicate row is noticed.
        EXPECT_TRUE(inTable.insert(row.sqlcode).second) << "the table has the code twice";
        ASSERT_EQ(std::strlen(row.sqlstate), 5u);
        EXPECT_NE(row.text[0], '\0');
        // Compares addresses, so findCode must hand out the table's own row, not a copy.
        EXPECT_EQ(findCode(row.sqlcode), &row);
        // One of the code's rows in the docs gives the table's SQLSTATE first.
        auto [first, last] = documented.equal_range(row.sqlcode);
        EXPECT_TRUE(first != last) << "docs/errors.md does not list the code";
        bool stateShown = false;
        // One matching row is enough, because a code's other rows may show a different state. Only
        // the start of the cell is compared, as words may follow the SQLSTATE.
        for (auto it = first; it != last; ++it) stateShown |= it->second.rfind(row.sqlstate, 0) == 0;
        EXPECT_TRUE(stateShown) << "docs/errors.md gives the code another SQLSTATE than " << row.sqlstate;
    }
    // The opposite direction: the loop above finds table codes absent from the docs, this one
    // finds documented codes absent from the table. Only both together make the two lists equal.
    for (const auto& [code, state] : documented)
        EXPECT_EQ(inTable.count(code), 1u) << "docs/errors.md lists " << code << ", which the table lacks";
}

TEST(CodeTable, UnknownCodeIsOtherDatabaseError) {
    // A code without a row gives null here, yet sqlstateFor still answers, with the general 58004.
    EXPECT_EQ(findCode(-12345), nullptr);
    EXPECT_STREQ(sqlstateFor(-12345), "58004");
    EXPECT_STREQ(sqlstateFor(sqlcodes::outcomeUnknown), "08007");
}

// Takes the length from sqlerrml instead of looking for a NUL, so it also reads back a message cut
// at the limit.
std::string messageOf(const sqlca& ca) { return std::string(ca.sqlerrmc, std::size_t(ca.sqlerrml)); }

TEST(SqlcaFill, FailureGoesIntoACleanArea) {
    struct Case {
        const char* name;
        Failure failure;
        const char* sqlstate;
    };
    // A failure's own SQLSTATE counts only when it has five characters: "42P" has three and gives
    // way to the table's 42P01. The last case has neither a state of its own nor a row, and ends
    // at 58004.
    const Case cases[] = {
        {"own SQLSTATE kept", {sqlcodes::constraintViolation, "23503", "foreign key"}, "23503"},
        {"none takes the table's", {sqlcodes::hostVariableTooSmall, "", "too small"}, "22501"},
        {"not five characters takes the table's", {sqlcodes::unknownTable, "42P", "no table"}, "42P01"},
        {"unknown code", {-12345, "", "odd"}, "58004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sqlca ca;
        // Filled with junk first, so that a field putFailure forgets to set shows up as 'x' bytes.
        std::memset(&ca, 'x', sizeof ca);
        putFailure(ca, c.failure);
        EXPECT_EQ(std::string(ca.sqlcaid, 8), "SQLCA   ");
        EXPECT_EQ(ca.sqlcabc, 136);
        EXPECT_EQ(ca.sqlcode, c.failure.sqlcode);
        EXPECT_EQ(std::string(ca.sqlstate, 5), c.sqlstate);
        EXPECT_EQ(messageOf(ca), c.failure.message);
        EXPECT_EQ(ca.sqlerrmc[ca.sqlerrml], '\0') << "the rest of sqlerrmc is cleared";
        EXPECT_EQ(std::string(ca.sqlerrp, 8), "VANTOR01");
        EXPECT_EQ(std::string(ca.sqlwarn, 11), std::string(11, ' '));
        for (int32_t d : ca.sqlerrd) EXPECT_EQ(d, 0);
    }
}

TEST(SqlcaFill, MessageCutAtACharacterBoundary) {
    const std::string e = "\xc3\xa9";  // two bytes
    struct Case {
        std::string message;
        std::size_t kept;
    };
    // The limit is 70 bytes, and a character that would cross it is dropped whole. The three-byte
    // character after 67 letters ends at byte 70 and stays, and the "b" behind it goes. After 68
    // letters it would end at byte 71, so only the 68 letters are kept.
    const Case cases[] = {
        {std::string(70, 'a'), 70},
        {std::string(80, 'a'), 70},
        {std::string(69, 'a') + e, 69},        // the character would end at byte 71
        {std::string(68, 'a') + e + "b", 70},  // it ends at byte 70
        {std::string(67, 'a') + "\xe2\x82\xac" + "b", 70},
        {std::string(68, 'a') + "\xe2\x82\xac", 68},
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        sqlca ca = cleanSqlca();
        putMessage(ca, c.message);
        EXPECT_EQ(std::size_t(ca.sqlerrml), c.kept);
        EXPECT_EQ(messageOf(ca), c.message.substr(0, c.kept));
        // Asks the cutting function directly with the same limit, so that it and putMessage are
        // held to the same cut.
        EXPECT_EQ(cutAtCharacter(c.message, 70), c.kept);
    }
}

}  // namespace
}  // namespace vantor
