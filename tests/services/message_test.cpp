// sqlaintp_api: the message for any sqlca, broken into lines no longer than
// the width, cut to the buffer with its NUL.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "interface/services.h"

namespace {

// The tokens are cut at 70 bytes and sqlerrml carries their length, as no NUL is added after them.
// The state is copied as five bytes whatever they hold, so it must be at least that long.
struct sqlca caWith(int32_t code, const std::string& tokens, const char* state = "42601") {
    struct sqlca ca {};
    ca.sqlcode = code;
    std::memcpy(ca.sqlerrmc, tokens.data(), std::min<std::size_t>(tokens.size(), 70));
    ca.sqlerrml = int16_t(std::min<std::size_t>(tokens.size(), 70));
    std::memcpy(ca.sqlstate, state, 5);
    return ca;
}

// Eight '#' bytes lie beyond the size given to sqlaintp_api, so a write past the limit shows as a
// changed byte. The returned string ends at the first NUL, and result may be null when the count
// is not wanted.
std::string format(struct sqlca ca, int bufferSize, int width, int* result = nullptr) {
    std::string buffer(std::size_t(bufferSize) + 8, '#');
    int written = sqlaintp_api(buffer.data(), bufferSize, width, "sqlzk001.mo", &ca);
    if (result) *result = written;
    EXPECT_NE(buffer.find('\0'), std::string::npos);
    EXPECT_LT(buffer.find('\0'), std::size_t(bufferSize)) << "NUL within the buffer";
    EXPECT_EQ(buffer.substr(std::size_t(bufferSize)), std::string(8, '#')) << "nothing past the buffer";
    return buffer.c_str();
}

TEST(Message, AnySqlcaGetsItsCodeTextAndState) {
    // Width 0 leaves the message on one line. A negative code ends in N, a positive one in W, and
    // the number is padded to four digits: -204 gives SQL0204N.
    EXPECT_EQ(format(caWith(-204, "no such table: x", "42P01"), 256, 0),
              "SQL0204N The statement names a table that does not exist. (no such table: x) SQLSTATE=42P01");
    EXPECT_EQ(format(caWith(100, "", "02000"), 256, 0), "SQL0100W No row was found. SQLSTATE=02000");
    EXPECT_EQ(format(caWith(-30081, "", "08006"), 256, 0).substr(0, 10), "SQL30081N ");
    // The literal is split so that b is not read as part of the hex escape. The 0xff between
    // tokens comes out as a comma, and a state of NULs as 58004.
    EXPECT_EQ(format(caWith(-7, "a\xff" "b", "\0\0\0\0\0"), 256, 0),
              "SQL0007N An error occurred. (a,b) SQLSTATE=58004");
}

TEST(Message, LinesNoLongerThanTheWidth) {
    struct Case {
        int width;
        std::string tokens;
    };
    // Words longer than the width must be broken inside, at width 1 after every character, and
    // two-byte letters only between characters.
    const Case cases[] = {
        {60, "the database rejects the SQL as written: near FORM: syntax error"},
        {10, "averyveryveryverylongwordwithoutanyblankinsideitatall and more"},
        {1, "ab"},
        {12, "caf\xc3\xa9 na\xc3\xafve \xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
             "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.width);
        std::string text = format(caWith(-104, test.tokens), 256, test.width);
        std::istringstream lines(text);
        std::string line, joined;
        while (std::getline(lines, line)) {
            std::size_t characters = 0;
            // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so a two-byte
            // letter counts once.
            for (char c : line) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
            EXPECT_LE(characters, std::size_t(test.width)) << line;
            EXPECT_FALSE(line.empty());
            joined += line;
        }
        // Breaking loses no character but blanks.
        std::string expected = "SQL0104NThestatementhasasyntaxerror.(" + test.tokens + ")SQLSTATE=42601";
        // A line break may stand in for a blank, so blanks are dropped from both sides before
        // comparing.
        expected.erase(std::remove(expected.begin(), expected.end(), ' '), expected.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, expected);
    }
}

TEST(Message, CutToTheBuffer) {
    int written = 0;
    // Size 20 holds 19 characters and the NUL, which the returned count leaves out.
    std::string text = format(caWith(-104, "x"), 20, 60, &written);
    EXPECT_EQ(text, "SQL0104N The statem");
    EXPECT_EQ(written, 19);
    // A cut never splits a UTF-8 character.
    text = format(caWith(-104, "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"), 40, 0);
    EXPECT_NE(static_cast<unsigned char>(text.back()), 0xC3);
    EXPECT_EQ(format(caWith(-104, "x"), 1, 60, &written), "");
    EXPECT_EQ(written, 0);
    struct sqlca ca = caWith(-104, "x");
    char buffer[4] = "abc";
    // A size of 0 leaves no room even for the NUL: the result is negative and the buffer stays
    // untouched.
    EXPECT_LT(sqlaintp_api(buffer, 0, 60, nullptr, &ca), 0);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_LT(sqlaintp_api(buffer, 4, 60, nullptr, nullptr), 0);
}

}  // namespace
