// Dates and times between the database and character host variables.  The
// database keeps them in ISO form (yyyy-mm-dd, hh:mm:ss); host variables see
// them in the package's date format:
//   ISO and JIS  yyyy-mm-dd   hh:mm:ss
//   USA          mm/dd/yyyy   hh:mm AM
//   EUR          dd.mm.yyyy   hh.mm.ss
//   LOC          the C library locale's %x and %X
// Values coming from host variables may be written in any of these forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantor::runtime {

struct Date {
    int year = 0, month = 0, day = 0;
};

struct Time {
    int hour = 0, minute = 0, second = 0;
};

// Date formats as the package options number them.
enum DateFormat : uint32_t { formatDefault = 0, formatUsa = 1, formatEur = 2, formatIso = 3, formatJis = 4, formatLocal = 5 };

// The date at the start of a database value ("2024-03-01", "2024-03-01 10:00:00").
std::optional<Date> parseDatabaseDate(std::string_view text);
// The time in a database value ("10:30", "10:30:15", "10:30:15.250", or after a date and a blank or T).
std::optional<Time> parseDatabaseTime(std::string_view text);

// A host variable's date or time in any of the formats above, blanks around it ignored.
std::optional<Date> parseHostDate(std::string_view text);
std::optional<Time> parseHostTime(std::string_view text);

// Writes the value in the format into buffer (at least 32 bytes); returns its length.
size_t formatDate(const Date& date, uint32_t format, char* buffer);
size_t formatTime(const Time& time, uint32_t format, char* buffer);

// The database's own form: yyyy-mm-dd and hh:mm:ss, into buffer (at least 11 or 9 bytes).
size_t isoDate(const Date& date, char* buffer);
size_t isoTime(const Time& time, char* buffer);

}  // namespace vantor::runtime
