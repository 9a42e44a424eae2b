// Time of day: bringing seconds into one day, and the texts of times and
// dates in the locale's forms.
#include <gtest/gtest.h>

#include <clocale>
#include <ctime>
#include <string>

#include "driver/driver.h"

using namespace vantor::hostvars;
using namespace vantor::codegen;
using namespace vantor::compile;
using namespace vantor::driver;

namespace {

// Checks how a count of seconds is brought into one day and how times and dates become text. The
// table rows do not depend on each other, and the expected values fix both the arithmetic and the
// exact digits.
TEST(Clock, NormalizeTimeOfDay) {
    struct Case {
        long seconds;
        int normalized;
    };
    // Negative counts wrap back from midnight: -86401 plus two days of 86400 gives 86399, while an
    // exact multiple such as -86400 gives 0 and not 86400.
    const Case cases[] = {
        {0, 0},         {86399, 86399}, {86400, 0},     {90000, 3600},
        {-15, 86385},   {-86400, 0},    {-86401, 86399}, {-172800 - 5, 86395},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(normalizeTimeOfDay(c.seconds), c.normalized);
    }
}

TEST(Clock, TimeOfDayInTheCLocale) {
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(formatTimeOfDay(14 * 3600 + 5 * 60 + 9), "14:05:09");
    EXPECT_EQ(formatTimeOfDay(15), "00:00:15");
    EXPECT_EQ(formatTimeOfDay(86400 + 1), "00:00:01");
}

TEST(Clock, DateInTheLocaleOrder) {
    std::tm date{};
    date.tm_year = 2026 - 1900;
    date.tm_mon = 2;  // March
    date.tm_mday = 7;
    struct Case {
        const char* format;
        const char* text;
    };
    // The format supplies order and separator, but the year comes out with two digits in every
    // row, even for %Y and %F. "%d%m%y" has no separator and gets slashes; the empty format falls
    // back to month/day/year.
    const Case cases[] = {
        {"%m/%d/%y", "03/07/26"},  // the C locale's
        {"%d.%m.%Y", "07.03.26"},
        {"%Y-%m-%d", "26-03-07"},
        {"%d/%m/%Y", "07/03/26"},
        {"%D", "03/07/26"},
        {"%F", "26-03-07"},
        {"%e-%m-%Y", "07-03-26"},
        {"%Y. %m. %d.", "26. 03. 07"},
        {"%Ey/%Om/%Od", "26/03/07"},
        {"%d%m%y", "07/03/26"},
        {"%y/%d/%m", "03/07/26"},  // an order of its own: month-day-year
        {"", "03/07/26"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatDate(c.format, date), c.text);
    }
}

}  // namespace
