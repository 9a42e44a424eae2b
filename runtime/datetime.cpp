// Date and time parsing and formatting for the package's date formats.
#include "runtime/datetime.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vantor::runtime {

namespace {

// Reads exactly `digits` decimal digits at text[pos].
bool readNumber(std::string_view text, size_t pos, size_t digits, int& value) {
    // The bounds test comes before any character is read, so callers may use this on a text whose
    // length they have not checked yet. A failure can leave `value` partly filled; callers give up
    // on false and drop it.
    if (pos + digits > text.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + digits; ++i) {
        // The cast keeps characters above 127 from reaching isdigit as negative values, for which
        // it is undefined.
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// 2024 and 2000 are leap years, 1900 is not.
bool isLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool valid(const Date& d) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month's range is settled here because the next line uses it as an index into `days`.
    if (d.year < 1 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    // February gains its 29th here: 2024-02-29 has a last day of 28 + 1 and passes, 2023-02-29 has
    // 28 and fails.
    const int last = days[d.month - 1] + (d.month == 2 && isLeap(d.year) ? 1 : 0);
    return d.day <= last;
}

bool valid(const Time& t) {
    // 24:00:00 is the end of a day, as SQL allows.
    if (t.hour == 24) return t.minute == 0 && t.second == 0;
    return t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

// Only narrows the view, copying nothing, so the result lives as long as the caller's text. A text
// of nothing but blanks and NULs comes back empty, which the length tests of the parsers then
// refuse.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\0')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
    return text;
}

std::optional<Date> dateWithSeparators(std::string_view text) {
    Date d;
    // All three forms are exactly ten characters long, which also makes the fixed indexes below
    // valid.
    if (text.size() != 10) return std::nullopt;
    bool ok = false;
    // The place and kind of the separators choose the order of the fields: 03/01/2024 and
    // 01.03.2024 are both the first of March. Mixed separators match no branch and leave `ok`
    // false.
    if (text[4] == '-' && text[7] == '-') {
        ok = readNumber(text, 0, 4, d.year) && readNumber(text, 5, 2, d.month) && readNumber(text, 8, 2, d.day);
    } else if (text[2] == '/' && text[5] == '/') {
        ok = readNumber(text, 0, 2, d.month) && readNumber(text, 3, 2, d.day) && readNumber(text, 6, 4, d.year);
    } else if (text[2] == '.' && text[5] == '.') {
        ok = readNumber(text, 0, 2, d.day) && readNumber(text, 3, 2, d.month) && readNumber(text, 6, 4, d.year);
    }
    if (!ok || !valid(d)) return std::nullopt;
    return d;
}

size_t formatWithLocale(const char* pattern, const std::tm& tm, char* buffer) {
    const size_t length = std::strftime(buffer, 32, pattern, &tm);
    // strftime returns 0 when the result does not fit in 32 bytes and then leaves the contents
    // unspecified; the NUL written here turns that case into an empty string.
    buffer[length] = '\0';
    return length;
}

}  // namespace

std::optional<Date> parseDatabaseDate(std::string_view text) {
    if (text.size() < 10) return std::nullopt;
    // What follows the date must be set off by a blank or T, but is otherwise not looked at.
    if (text.size() > 10 && text[10] != ' ' && text[10] != 'T') return std::nullopt;
    Date d;
    if (text[4] != '-' || text[7] != '-' || !readNumber(text, 0, 4, d.year) || !readNumber(text, 5, 2, d.month) ||
        !readNumber(text, 8, 2, d.day) || !valid(d))
        return std::nullopt;
    return d;
}

std::optional<Time> parseDatabaseTime(std::string_view text) {
    // After a date, the time follows its blank or T.
    if (text.size() >= 11 && text[4] == '-' && (text[10] == ' ' || text[10] == 'T')) text.remove_prefix(11);
    Time t;
    // The order matters: the length is tested after the hour and before text[2] is read.
    if (!readNumber(text, 0, 2, t.hour) || text.size() < 5 || text[2] != ':' || !readNumber(text, 3, 2, t.minute))
        return std::nullopt;
    // Seconds may be missing and then stay 0, so "10:30" is 10:30:00. A fraction is dropped, not
    // rounded.
    if (text.size() > 5) {
        if (text[5] != ':' || !readNumber(text, 6, 2, t.second)) return std::nullopt;
        // Fractions of a second and zones are not kept in the host form.
        if (text.size() > 8 && text[8] != '.' && text[8] != '+' && text[8] != '-' && text[8] != 'Z')
            return std::nullopt;
    }
    if (!valid(t)) return std::nullopt;
    return t;
}

std::optional<Date> parseHostDate(std::string_view text) { return dateWithSeparators(trimmed(text)); }

std::optional<Time> parseHostTime(std::string_view text) {
    text = trimmed(text);
    Time t;
    // hh:mm AM / hh:mm PM
    if (text.size() == 8 && text[2] == ':' && text[5] == ' ') {
        // The blank at position 5 told this form from hh:mm:ss, which is also eight characters;
        // the marker may be in either case.
        const char a = char(std::toupper(static_cast<unsigned char>(text[6])));
        const char m = char(std::toupper(static_cast<unsigned char>(text[7])));
        if ((a != 'A' && a != 'P') || m != 'M' || !readNumber(text, 0, 2, t.hour) ||
            !readNumber(text, 3, 2, t.minute) || t.hour < 1 || t.hour > 12)
            return std::nullopt;
        // Hour 12 becomes 0 before PM adds its 12 hours: 12:15 AM is 00:15, 12:15 PM is 12:15 and
        // 01:05 PM is 13:05.
        if (t.hour == 12) t.hour = 0;
        if (a == 'P') t.hour += 12;
        if (!valid(t)) return std::nullopt;
        return t;
    }
    if (text.size() != 5 && text.size() != 8) return std::nullopt;
    const char separator = text[2];
    if ((separator != ':' && separator != '.') || !readNumber(text, 0, 2, t.hour) || !readNumber(text, 3, 2, t.minute))
        return std::nullopt;
    // The second separator must repeat the first, so 10.30:15 is refused.
    if (text.size() == 8 && (text[5] != separator || !readNumber(text, 6, 2, t.second))) return std::nullopt;
    if (!valid(t)) return std::nullopt;
    return t;
}

size_t formatDate(const Date& d, uint32_t format, char* buffer) {
    switch (format) {
    case formatUsa: return size_t(std::snprintf(buffer, 32, "%02d/%02d/%04d", d.month, d.day, d.year));
    case formatEur: return size_t(std::snprintf(buffer, 32, "%02d.%02d.%04d", d.day, d.month, d.year));
    case formatLocal: {
        std::tm tm{};
        // std::tm counts years from 1900 and months from 0: 2024-03-01 becomes 124, 2 and 1.
        tm.tm_year = d.year - 1900;
        tm.tm_mon = d.month - 1;
        tm.tm_mday = d.day;
        return formatWithLocale("%x", tm, buffer);
    }
    // The default, ISO and JIS formats end here, as does any number that is not a known format.
    default: return isoDate(d, buffer);
    }
}

size_t formatTime(const Time& t, uint32_t format, char* buffer) {
    switch (format) {
    case formatUsa: {
        // Hours 0, 12 and 24 are all written as 12; taking the hour modulo 24 below makes 24:00
        // "12:00 AM", while 13 gives "01 PM". Seconds do not appear in this form.
        const int hour = t.hour % 12 == 0 ? 12 : t.hour % 12;
        return size_t(std::snprintf(buffer, 32, "%02d:%02d %s", hour, t.minute, t.hour % 24 < 12 ? "AM" : "PM"));
    }
    case formatEur: return size_t(std::snprintf(buffer, 32, "%02d.%02d.%02d", t.hour, t.minute, t.second));
    case formatLocal: {
        std::tm tm{};
        tm.tm_hour = t.hour;
        tm.tm_min = t.minute;
        tm.tm_sec = t.second;
        return formatWithLocale("%X", tm, buffer);
    }
    default: return isoTime(t, buffer);
    }
}

size_t isoDate(const Date& d, char* buffer) {
    // The remainder keeps the year to four digits, so that ten characters and the NUL fill the 11
    // bytes exactly.
    return size_t(std::snprintf(buffer, 11, "%04d-%02d-%02d", d.year % 10000, d.month, d.day));
}

size_t isoTime(const Time& t, char* buffer) {
    return size_t(std::snprintf(buffer, 9, "%02d:%02d:%02d", t.hour, t.minute, t.second));
}

}  // namespace vantor::runtime
