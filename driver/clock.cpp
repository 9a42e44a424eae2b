// Time of day and the date and time texts of the monitor file and the
// generated file's header.  Only LC_TIME follows the user's locale, so
// nothing else the program prints changes with it.
#include <langinfo.h>

#include <array>
#include <ctime>
#include <string>

#include "driver/driver.h"

namespace vantor::driver {

namespace {

constexpr long secondsPerDay = 86400;

long localClock() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_hour * 3600L + local.tm_min * 60L + local.tm_sec;
}

TimeOfDaySource timeOfDaySource = localClock;

std::string twoDigits(int value) {
    int cut = ((value % 100) + 100) % 100;
    return {char('0' + cut / 10), char('0' + cut % 10)};
}

}  // namespace

// The remainder is taken before the sign is fixed, so -86400 gives 0 and
// no value, however large, leaves 0..86399.
int normalizeTimeOfDay(long seconds) {
    return static_cast<int>(((seconds % secondsPerDay) + secondsPerDay) % secondsPerDay);
}

int currentTimeOfDay() { return normalizeTimeOfDay(timeOfDaySource()); }

void setTimeOfDaySource(TimeOfDaySource source) { timeOfDaySource = source != nullptr ? source : localClock; }

std::string formatTimeOfDay(int seconds) {
    seconds = normalizeTimeOfDay(seconds);
    std::tm time{};
    time.tm_hour = seconds / 3600;
    time.tm_min = seconds / 60 % 60;
    time.tm_sec = seconds % 60;
    time.tm_mday = 1;
    time.tm_year = 70;
    std::array<char, 128> buffer{};
    std::size_t length = std::strftime(buffer.data(), buffer.size(), "%X", &time);
    return std::string(buffer.data(), length);
}

// The locale's date format is scanned for its day, month and year
// conversions; the literal text between the first two is the separator.
// The composite conversions %D and %F stand for their expansions.
std::string formatDate(const std::string& localeDateFormat, const std::tm& date) {
    std::string format;
    for (std::size_t i = 0; i < localeDateFormat.size(); ++i) {
        if (localeDateFormat[i] == '%' && i + 1 < localeDateFormat.size()) {
            char conversion = localeDateFormat[i + 1];
            if (conversion == 'D') { format += "%m/%d/%y"; ++i; continue; }
            if (conversion == 'F') { format += "%Y-%m-%d"; ++i; continue; }
        }
        format += localeDateFormat[i];
    }

    std::string order, separator;
    bool afterFirst = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            if (afterFirst && order.size() == 1) separator += format[i];
            continue;
        }
        char conversion = format[++i];
        // Flags and widths between "%" and the letter (%-d, %Ey, %Od).
        while (i + 1 < format.size() && std::string("-_0^#EO123456789").find(conversion) != std::string::npos)
            conversion = format[++i];
        char field = 0;
        if (conversion == 'd' || conversion == 'e') field = 'd';
        else if (conversion == 'm') field = 'm';
        else if (conversion == 'y' || conversion == 'Y' || conversion == 'C' || conversion == 'G') field = 'y';
        if (field == 0 || order.find(field) != std::string::npos) continue;
        order += field;
        afterFirst = true;
    }
    if (order != "dmy" && order != "ymd") order = "mdy";
    if (separator.empty()) separator = "/";

    std::string text;
    for (char field : order) {
        if (!text.empty()) text += separator;
        if (field == 'd') text += twoDigits(date.tm_mday);
        else if (field == 'm') text += twoDigits(date.tm_mon + 1);
        else text += twoDigits(date.tm_year + 1900);
    }
    return text;
}

std::string formatToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return formatDate("", local);
    return formatDate(nl_langinfo(D_FMT), local);
}

}  // namespace vantor::driver
