// Dates and times read from host variables in every format, and refused
// when they name no real day or time.
#include <gtest/gtest.h>

#include "runtime/datetime.h"

namespace vantor::runtime {
namespace {

// Feeds texts straight to the date and time parsers, without a database. A parser returns an
// optional: empty for a text it refuses, otherwise the parts, which are compared one by one. Host
// texts may come in ISO, USA or EUR form, while the database parsers are tested on ISO forms, with
// trailing characters refused.
TEST(HostDate, FormatsAndValidity) {
    struct Case {
        const char* text;
        bool valid;
        int year = 0, month = 0, day = 0;
    };
    // Blanks around a date are accepted, but digits may not be left out. 1900 is divisible by 100
    // and not by 400, so it has no 29 February; 2000 has one.
    const Case cases[] = {
        {"2024-02-29", true, 2024, 2, 29}, {"02/29/2024", true, 2024, 2, 29}, {"29.02.2024", true, 2024, 2, 29},
        {" 2024-01-31 ", true, 2024, 1, 31}, {"2023-02-29", false}, {"1900-02-29", false},
        {"2000-02-29", true, 2000, 2, 29}, {"2024-13-01", false}, {"2024-04-31", false},
        {"2024/01/01", false}, {"24-01-01", false}, {"", false}, {"2024-1-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto date = parseHostDate(c.text);
        ASSERT_EQ(date.has_value(), c.valid);
        if (!date) continue;
        EXPECT_EQ(date->year, c.year);
        EXPECT_EQ(date->month, c.month);
        EXPECT_EQ(date->day, c.day);
    }
}

TEST(HostTime, FormatsAndValidity) {
    struct Case {
        const char* text;
        bool valid;
        int hour = 0, minute = 0, second = 0;
    };
    // On the 12-hour clock 12 AM is hour 0, 12 PM stays 12, and hour 0 is refused. 24:00:00 is
    // accepted as the end of a day, but not one second more. Separators may not be mixed.
    const Case cases[] = {
        {"13:05:09", true, 13, 5, 9}, {"13.05.09", true, 13, 5, 9}, {"13:05", true, 13, 5, 0},
        {"12:00 AM", true, 0, 0, 0},  {"12:30 PM", true, 12, 30, 0}, {"01:05 pm", true, 13, 5, 0},
        {"24:00:00", true, 24, 0, 0}, {"24:00:01", false},          {"13:60:00", false},
        {"13:05.09", false},          {"13:05 XM", false},          {"00:30 AM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto time = parseHostTime(c.text);
        ASSERT_EQ(time.has_value(), c.valid);
        if (!time) continue;
        EXPECT_EQ(time->hour, c.hour);
        EXPECT_EQ(time->minute, c.minute);
        EXPECT_EQ(time->second, c.second);
    }
}

TEST(DatabaseTime, AfterADateAndWithFractions) {
    const auto time = parseDatabaseTime("2024-03-01T10:20:30.500");
    ASSERT_TRUE(time);
    // Packs the parts into one number: 10 * 10000 + 20 * 100 + 30 = 102030. The date in front and
    // the fraction behind do not affect it.
    EXPECT_EQ(time->hour * 10000 + time->minute * 100 + time->second, 102030);
    EXPECT_FALSE(parseDatabaseTime("10:20:30x"));
    EXPECT_FALSE(parseDatabaseDate("2024-03-01x"));
}

}  // namespace
}  // namespace vantor::runtime
