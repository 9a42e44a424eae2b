// Values on the PostgreSQL wire: the server's type OIDs as the layer's type
// classes and names, parameters encoded in binary where their type allows,
// and result columns decoded from binary (the common built-in types) or
// text (everything else).
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "db/postgres_internal.h"

namespace vantor::db::pg {

namespace {

// Builds the number from the most significant byte down, so the bytes 01 02 give 258. The cast to
// unsigned char matters: where char is signed, a byte such as FF would widen to a negative number
// and set all the higher bits.
uint64_t readBig(const char* data, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | static_cast<unsigned char>(data[i]);
    return value;
}

// Fills from the last byte backwards and drops the bits above the width asked for. A negative
// number converted to uint64_t keeps its two's complement form, so -2 in two bytes is FF FE. A
// value too large for the width would be cut silently, which is why setInteger checks the range
// first.
std::string writeBig(uint64_t value, int bytes) {
    std::string out(size_t(bytes), '\0');
    for (int i = bytes - 1; i >= 0; --i, value >>= 8) out[size_t(i)] = char(value & 0xff);
    return out;
}

// Narrowing to a signed type of the same width brings the sign back: FF FE reads as 65534 and
// becomes -2.
int16_t readInt16(const char* data) { return static_cast<int16_t>(readBig(data, 2)); }
int32_t readInt32(const char* data) { return static_cast<int32_t>(readBig(data, 4)); }
int64_t readInt64(const char* data) { return static_cast<int64_t>(readBig(data, 8)); }

// The bits are assembled as an integer first, which settles the byte order, and then copied.
// memcpy is the defined way to view them as a double; a pointer cast would break the aliasing
// rules.
double readFloat8(const char* data) {
    uint64_t bits = readBig(data, 8);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float readFloat4(const char* data) {
    uint32_t bits = static_cast<uint32_t>(readBig(data, 4));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void civilFromDays(int64_t days, int64_t& year, unsigned& month, unsigned& day) {
    // Moves day 0 to 0000-03-01, so that a leap day falls at the end of its counted year.
    // 1970-01-01 is day 719468 here: era 4, day 135080 of the era, year 369 of the era, day 306 of
    // the year, which the lines below turn into January 1, 1970.
    days += 719468;
    // An era is 400 years, or 146097 days. Integer division rounds toward zero, so negative days
    // are shifted first to round down; dayOfEra then stays within 0 to 146096 and fits an
    // unsigned.
    int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned dayOfEra = unsigned(days - era * 146097);
    unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and five of them from March on take 153 days. Day 306 gives
    // (1530 + 2) / 153 = 10, which is January, and the day is 306 - 306 + 1 = 1.
    unsigned shifted = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shifted + 2) / 5 + 1;
    month = shifted < 10 ? shifted + 3 : shifted - 9;
    // January and February close the year that began in the previous March, so they belong to the
    // next calendar year: 369 + 1600 + 1 = 1970.
    year = int64_t(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

// The server counts dates from 2000-01-01.
constexpr int64_t daysFrom1970To2000 = 10957;
constexpr int64_t microsPerDay = 86400000000LL;

// "yyyy-mm-dd" and whether the year is before Christ, as the server prints
// it (year 0 is 1 BC).
std::string formatDate(int64_t daysSince2000, bool& beforeChrist) {
    int64_t year;
    unsigned month, day;
    civilFromDays(daysSince2000 + daysFrom1970To2000, year, month, day);
    beforeChrist = year <= 0;
    // Year 0 becomes 1 and year -43 becomes 44. The caller adds " BC", since in a timestamp it has
    // to follow the time of day.
    if (beforeChrist) year = 1 - year;
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02u", static_cast<long long>(year), month, day);
    return buffer;
}

// Expects a count that is not negative; formatTimestamp sees to that for its remainder. Hours are
// not wrapped at 24, so a time of 86400000000 prints as 24:00:00.
std::string formatTime(int64_t micros) {
    char buffer[40];
    int64_t seconds = micros / 1000000, fraction = micros % 1000000;
    std::snprintf(buffer, sizeof buffer, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    std::string out = buffer;
    if (fraction != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(fraction));
        // Trailing zeros go, so 500000 microseconds print as ".5". The loop stops before the point
        // because a fraction other than 0 has a digit other than 0.
        std::string digits = buffer;
        while (digits.back() == '0') digits.pop_back();
        out += digits;
    }
    return out;
}

std::string formatTimestamp(int64_t micros) {
    // The two ends of the range stand for the infinities and have to be caught before the
    // arithmetic, which would print them as ordinary dates.
    if (micros == std::numeric_limits<int64_t>::max()) return "infinity";
    if (micros == std::numeric_limits<int64_t>::min()) return "-infinity";
    int64_t days = micros / microsPerDay, rest = micros % microsPerDay;
    // Before 2000 the remainder is negative and is borrowed from the day. For -1 the split is day
    // 0, rest -1; it becomes day -1, rest 86399999999, which prints as 1999-12-31 23:59:59.999999.
    if (rest < 0) {
        rest += microsPerDay;
        --days;
    }
    bool beforeChrist;
    std::string out = formatDate(days, beforeChrist) + " " + formatTime(rest);
    return beforeChrist ? out + " BC" : out;
}

// Binary numeric: digit count, weight of the first base-10000 digit, sign,
// display scale, then the digits.
std::string formatNumeric(const char* data, int length) {
    // The four header fields take two bytes apiece; with less than that there is nothing to read.
    if (length < 8) return "NaN";
    int count = readInt16(data), weight = readInt16(data + 2), scale = readInt16(data + 6);
    uint16_t sign = static_cast<uint16_t>(readBig(data + 4, 2));
    if (sign == 0xC000) return "NaN";
    if (sign == 0xD000) return "Infinity";
    if (sign == 0xF000) return "-Infinity";
    // The digit count comes from the data itself, so it is checked against the length before
    // digit() indexes by it.
    if (count < 0 || length < 8 + 2 * count) return "NaN";
    // The digit at a power of 10000, where weight is the power of the first stored one. Groups
    // outside the stored ones count as 0, because the wire form leaves out leading and trailing
    // zero groups: 10000 is the single digit 1 with weight 1.
    auto digit = [&](int exponent) -> int {
        int index = weight - exponent;
        return index >= 0 && index < count ? readInt16(data + 8 + 2 * index) : 0;
    };
    std::string out = sign == 0x4000 ? "-" : "";
    if (weight < 0) {
        out += '0';
    } else {
        // The first group is printed without padding and the later ones with four places.
        // 1234567.89 has weight 1, scale 2 and the digits 123, 4567, 8900, so this part gives
        // "123" and then "4567".
        out += std::to_string(digit(weight));
        char group[8];
        for (int exponent = weight - 1; exponent >= 0; --exponent) {
            std::snprintf(group, sizeof group, "%04d", digit(exponent));
            out += group;
        }
    }
    if (scale > 0) {
        std::string fraction;
        char group[8];
        // Groups are added until they cover the display scale, then cut to it: "8900" at scale 2
        // leaves "89". With a weight of -2 the first group is a zero one, so 0.00005 gets "0000"
        // and "5000", cut to "00005".
        for (int exponent = -1; int(fraction.size()) < scale; --exponent) {
            std::snprintf(group, sizeof group, "%04d", digit(exponent));
            fraction += group;
        }
        out += '.';
        out += fraction.substr(0, size_t(scale));
    }
    return out;
}

// to_chars without a precision writes the shortest text that reads back as the same value of that
// type. Keeping float as its own instance matters: 0.1f prints as "0.1", while widened to double
// it would print the digits of its rounding error.
template <class Number>
std::string formatFloat(Number value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
    char buffer[64];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Converting a double outside the range of int64_t is undefined in C++, so such values stop at the
// nearest limit and NaN gives 0.
int64_t truncated(double value) {
    if (std::isnan(value)) return 0;
    // The literal rounds to 2 to the power 63, the first double that no longer fits, hence >= and
    // not >.
    if (value >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Text to a number the way SQLite reads a text value as a number: the
// longest numeric prefix, 0 when there is none.
int64_t integerFromText(const char* text) {
    // Whole numbers are read as integers first, which keeps all 64 bits where a double would round
    // above 2 to the power 53. A point or exponent sends the text through strtod: "12.9" gives 12
    // and "1e3" gives 1000, not 1. The text must end in a NUL.
    char* end = nullptr;
    long long whole = std::strtoll(text, &end, 10);
    if (end == text || *end == '.' || *end == 'e' || *end == 'E') {
        char* realEnd = nullptr;
        double real = std::strtod(text, &realEnd);
        return realEnd == text ? 0 : truncated(real);
    }
    return whole;
}

// Text of a value in binary format. The fixed-width cases read their full width without looking at
// the length, so the value must be that long; ResultRows::value retypes shorter ones. A type
// without a case has its bytes taken as the text.
std::string formatted(const Value& value) {
    switch (value.type) {
        case oid::boolean: return value.data[0] ? "t" : "f";
        case oid::int2: return std::to_string(readInt16(value.data));
        case oid::int4: return std::to_string(readInt32(value.data));
        case oid::int8: return std::to_string(readInt64(value.data));
        case oid::object: return std::to_string(uint32_t(readBig(value.data, 4)));
        case oid::float4: return formatFloat(readFloat4(value.data));
        case oid::float8: return formatFloat(readFloat8(value.data));
        case oid::numeric: return formatNumeric(value.data, value.length);
        case oid::time: return formatTime(readInt64(value.data));
        case oid::timestamp: return formatTimestamp(readInt64(value.data));
        case oid::date: {
            int32_t days = readInt32(value.data);
            // The infinities are tested before formatDate, as for timestamps, but at the limits of
            // 32 bits.
            if (days == std::numeric_limits<int32_t>::max()) return "infinity";
            if (days == std::numeric_limits<int32_t>::min()) return "-infinity";
            bool beforeChrist;
            std::string out = formatDate(days, beforeChrist);
            return beforeChrist ? out + " BC" : out;
        }
        default: return std::string(value.data, size_t(value.length));
    }
}

}  // namespace

TypeClass typeClassOf(Oid type) {
    switch (type) {
        case oid::int2: case oid::int4: case oid::int8: case oid::object: return TypeClass::Integer;
        case oid::float4: case oid::float8: return TypeClass::Real;
        case oid::numeric: return TypeClass::Numeric;
        case oid::text: case oid::varchar: case oid::bpchar: case oid::name: case oid::character:
        case oid::unknown: return TypeClass::Text;
        case oid::date: return TypeClass::Date;
        case oid::time: case oid::timetz: return TypeClass::Time;
        case oid::timestamp: case oid::timestamptz: return TypeClass::Timestamp;
        case oid::boolean: return TypeClass::Boolean;
        case oid::bytea: return TypeClass::Blob;
        default: return TypeClass::Unknown;
    }
}

// An OID without a case gives an empty string. A modifier below 4, such as -1, means no length was
// declared; varchar(20) arrives as 24 and gives "character varying(20)".
std::string builtinTypeName(Oid type, int modifier) {
    // A length modifier holds the length plus 4; numeric's holds precision
    // and scale in its two halves, plus 4.
    auto withLength = [modifier](const char* name) {
        return modifier >= 4 ? std::string(name) + "(" + std::to_string(modifier - 4) + ")" : std::string(name);
    };
    switch (type) {
        case oid::boolean: return "boolean";
        case oid::bytea: return "bytea";
        case oid::character: return "\"char\"";
        case oid::name: return "name";
        case oid::int8: return "bigint";
        case oid::int2: return "smallint";
        case oid::int4: return "integer";
        case oid::text: return "text";
        case oid::object: return "oid";
        case oid::float4: return "real";
        case oid::float8: return "double precision";
        case oid::unknown: return "unknown";
        case oid::bpchar: return withLength("character");
        case oid::varchar: return withLength("character varying");
        case oid::date: return "date";
        case oid::time: return "time without time zone";
        case oid::timetz: return "time with time zone";
        case oid::timestamp: return "timestamp without time zone";
        case oid::timestamptz: return "timestamp with time zone";
        case oid::numeric:
            // For numeric(10,2) the modifier is 10 * 65536 + 2 + 4 = 655366. The 4 has to come off
            // before the halves are split, or it would end up in the scale.
            if (modifier < 4) return "numeric";
            return "numeric(" + std::to_string(((modifier - 4) >> 16) & 0xffff) + "," +
                   std::to_string((modifier - 4) & 0xffff) + ")";
        default: return "";
    }
}

// Keep this list in step with formatted and textOf: a type added here without a decoder there
// would show its raw wire bytes as text. timetz and timestamptz have no decoder and so are read as
// text.
bool readsBinary(Oid type) {
    switch (type) {
        case oid::boolean: case oid::bytea: case oid::character: case oid::name: case oid::int8:
        case oid::int2: case oid::int4: case oid::text: case oid::object: case oid::float4:
        case oid::float8: case oid::bpchar: case oid::varchar: case oid::date: case oid::time:
        case oid::timestamp: case oid::numeric: return true;
        default: return false;
    }
}

// In text format a boolean is "t" or "f", which a number parser would read as 0 both times, so it
// is handled apart.
int64_t integerOf(const Value& value) {
    if (!value.binary) {
        if (value.type == oid::boolean) return value.data[0] == 't' ? 1 : 0;
        return integerFromText(value.data);
    }
    switch (value.type) {
        case oid::boolean: return value.data[0] ? 1 : 0;
        case oid::int2: return readInt16(value.data);
        case oid::int4: return readInt32(value.data);
        case oid::int8: return readInt64(value.data);
        // An oid is unsigned, so it skips readInt32: 4294967295 stays positive instead of becoming
        // -1.
        case oid::object: return int64_t(readBig(value.data, 4));
        case oid::float4: return truncated(readFloat4(value.data));
        case oid::float8: return truncated(readFloat8(value.data));
        // The other types go through their printed form and its numeric prefix: a numeric 12.75
        // gives 12, and the date 2024-05-01 gives 2024.
        default: return integerFromText(formatted(value).c_str());
    }
}

double realOf(const Value& value) {
    if (!value.binary) {
        if (value.type == oid::boolean) return value.data[0] == 't' ? 1 : 0;
        return std::strtod(value.data, nullptr);
    }
    switch (value.type) {
        case oid::float4: return readFloat4(value.data);
        case oid::float8: return readFloat8(value.data);
        case oid::boolean: case oid::int2: case oid::int4: case oid::int8: case oid::object:
            // Whole numbers share integerOf's decoding; a bigint beyond 2 to the power 53 may be
            // rounded here.
            return double(integerOf(value));
        default: return std::strtod(formatted(value).c_str(), nullptr);
    }
}

// The view points either into the value's own data or into scratch. It is good only while that
// data lives and until scratch is written again, so two views needed together need two scratch
// strings.
std::string_view textOf(const Value& value, std::string& scratch) {
    if (!value.binary) return std::string_view(value.data, size_t(value.length));
    switch (value.type) {
        case oid::text: case oid::varchar: case oid::bpchar: case oid::name: case oid::character:
        case oid::bytea:
            return std::string_view(value.data, size_t(value.length));
        default:
            scratch = formatted(value);
            return scratch;
    }
}

// Appends one field of a COPY row in text format; the tabs and line ends between fields are the
// caller's. NULL is a bare \N, and a text that happens to read \N cannot be mistaken for it
// because its backslash is doubled below.
void appendCopyField(std::string& out, Oid type, const char* value, int length, int format) {
    if (value == nullptr) {
        out += "\\N";
        return;
    }
    std::string scratch;
    std::string_view text(value, size_t(length));
    if (format == 1) {
        if (type == oid::bytea) {
            // bytea's text form, its backslash doubled for COPY.
            static const char digits[] = "0123456789abcdef";
            out += "\\\\x";
            for (unsigned char c : text) {
                out += digits[c >> 4];
                out += digits[c & 15];
            }
            return;
        }
        // A binary value is turned into text first, as COPY's text format needs: the int4 bytes 00
        // 00 00 2A become "42".
        text = textOf(Value{type, true, value, length}, scratch);
    }
    // Copies in stretches, with from at the first byte not yet written. For a, tab, b the tab at 1
    // writes "a" and the escape and moves from to 2; the append after the loop writes "b".
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char* escaped = c == '\\' ? "\\\\" : c == '\t' ? "\\t" : c == '\n' ? "\\n" : c == '\r' ? "\\r" : nullptr;
        if (escaped == nullptr) continue;
        out.append(text.substr(from, i - from));
        out += escaped;
        from = i + 1;
    }
    out.append(text.substr(from));
}

// Starts over with one slot per type, all NULL and free of errors. The vectors run in parallel, so
// an index that known has accepted is valid in all of them.
void Parameters::resize(const std::vector<Oid>& types) {
    types_ = types;
    size_t count = types.size();
    storage_.assign(count, std::string());
    pointers_.assign(count, nullptr);
    lengths_.assign(count, 0);
    formats_.assign(count, 0);
    errors_.assign(count, std::nullopt);
    wrongNumber_.reset();
}

// Numbers count from 1. The setters call this before they touch a slot, and a wrong number leaves
// the slots as they were. store does not clear this error, so a correct bind afterwards does not
// hide it.
bool Parameters::known(int number) {
    if (number >= 1 && size_t(number) <= types_.size()) return true;
    // Binding a number the statement does not have is a mistake of the
    // caller's; it fails the next run instead of passing unnoticed.
    wrongNumber_ = makeError(ErrorKind::Other, "07009", "the statement has no parameter $" + std::to_string(number));
    return false;
}

// The string is moved into its slot before its address is taken, because a short string keeps its
// bytes inside the object and a pointer from before the move would be stale. An empty value still
// has a pointer that is not null, which tells it from NULL.
void Parameters::store(int number, std::string bytes, int format) {
    size_t index = size_t(number - 1);
    storage_[index] = std::move(bytes);
    pointers_[index] = storage_[index].c_str();
    lengths_[index] = int(storage_[index].size());
    formats_[index] = format;
    // A good value clears the error of an earlier bad one. Setters that refuse a value must
    // therefore call store first and set the error after it.
    errors_[index].reset();
}

// The setters return nothing, so this is where a refused bind comes to light. A wrong number is
// reported first, then the error of the lowest-numbered parameter.
std::optional<Error> Parameters::pendingError() const {
    if (wrongNumber_) return wrongNumber_;
    for (const auto& error : errors_)
        if (error) return error;
    return std::nullopt;
}

void Parameters::setNull(int number) {
    size_t index = size_t(number - 1);
    if (!known(number)) return;
    store(number, std::string(), 0);
    // store drops the old bytes and error but leaves a pointer to an empty string; the null
    // pointer is what makes it NULL.
    pointers_[index] = nullptr;
}

void Parameters::setInteger(int number, int64_t value) {
    size_t index = size_t(number - 1);
    if (!known(number)) return;
    // Range check and encoding for the narrower integers. For a smallint, -2 is stored as FF FE,
    // while 40000 leaves an empty value and error 22003, so no cut-off number can be sent in its
    // place.
    auto fits = [&](int64_t low, int64_t high, const char* name, int bytes) {
        if (value >= low && value <= high) {
            store(number, writeBig(uint64_t(value), bytes), 1);
            return;
        }
        store(number, std::string(), 0);
        errors_[index] = makeError(ErrorKind::Other, "22003",
                                   "value " + std::to_string(value) + " is out of range for parameter $" +
                                       std::to_string(number) + " of type " + name);
    };
    switch (types_[index]) {
        case oid::int8: store(number, writeBig(uint64_t(value), 8), 1); return;
        case oid::int4: fits(INT32_MIN, INT32_MAX, "integer", 4); return;
        case oid::int2: fits(INT16_MIN, INT16_MAX, "smallint", 2); return;
        // setReal does the floating encoding. The two do not call each other in circles: setReal
        // comes back only for integer types.
        case oid::float8: case oid::float4: setReal(number, double(value)); return;
        case oid::boolean: store(number, std::string(1, value != 0 ? '\1' : '\0'), 1); return;
        // For other types the number goes as text, which the server parses by the parameter's
        // type.
        default: store(number, std::to_string(value), 0); return;
    }
}

void Parameters::setReal(int number, double value) {
    size_t index = size_t(number - 1);
    if (!known(number)) return;
    switch (types_[index]) {
        case oid::float8: {
            uint64_t bits;
            std::memcpy(&bits, &value, sizeof bits);
            store(number, writeBig(bits, 8), 1);
            return;
        }
        case oid::float4: {
            // The value is rounded to float before its bits are taken; half of the double's bits
            // would be a different number.
            float narrow = float(value);
            uint32_t bits;
            std::memcpy(&bits, &narrow, sizeof bits);
            store(number, writeBig(bits, 4), 1);
            return;
        }
        case oid::int2: case oid::int4: case oid::int8: {
            // A whole number goes in as such.  Anything else would have to
            // be rounded, and "price > 2.5" must not become "price > 2":
            // the server typed the parameter from the statement (a cast
            // there, or a double host variable in a precompiled section,
            // makes it a floating one).
            if (std::isfinite(value) && value == std::trunc(value) && value >= -9223372036854775808.0 &&
                value < 9223372036854775808.0) {
                // setInteger applies the range of the actual type, so 40000.0 is still refused for
                // a smallint.
                setInteger(number, int64_t(value));
                return;
            }
            store(number, std::string(), 0);
            errors_[index] = makeError(ErrorKind::Other, "22P02",
                                       "value " + formatFloat(value) + " for parameter $" + std::to_string(number) +
                                           " is no whole number, and the statement takes an integer there");
            return;
        }
        // Types such as numeric get the shortest decimal text, so 0.1 arrives as 0.1 and not as
        // its longer binary expansion.
        default: store(number, formatFloat(value), 0); return;
    }
}

void Parameters::setText(int number, std::string_view value) {
    // Text goes in text format, which the server reads for any type; a text
    // value cannot hold a NUL, so one ends it.  A bytea takes the text's
    // bytes as they are (its text format would read backslashes as escapes).
    if (!known(number)) return;
    // The cut applies to a bytea parameter too; bytes that may contain a NUL belong in setBytes.
    value = value.substr(0, value.find('\0'));
    store(number, std::string(value), types_[size_t(number - 1)] == oid::bytea ? 1 : 0);
}

// Unlike setText, which ends the value at a NUL, this refuses one for a type other than bytea, so
// no bytes are lost unnoticed.
void Parameters::setBytes(int number, std::string_view value) {
    if (!known(number)) return;
    const size_t index = size_t(number - 1);
    if (types_[index] == oid::bytea) {
        store(number, std::string(value), 1);
        return;
    }
    if (value.find('\0') != std::string_view::npos) {
        store(number, std::string(), 0);
        errors_[index] = makeError(ErrorKind::Other, "22021",
                                   "parameter $" + std::to_string(number) +
                                       " takes text, and the bytes given for it hold a NUL, which no text can");
        return;
    }
    store(number, std::string(value), 0);
}

// Takes over a new result and stands before its first row, so next must be called before reading.
// Views handed out earlier may point into the old result and must not be used after this.
void ResultRows::reset(PgResult result) {
    result_ = std::move(result);
    row_ = -1;
    if (!result_) {
        rowCount_ = columnCount_ = 0;
        return;
    }
    const PGresult* r = result_.get();
    rowCount_ = PQntuples(r);
    columnCount_ = PQnfields(r);
    // The vectors grow but do not shrink, which lets the scratch strings keep their memory from
    // run to run. columnCount_, not columns_.size(), is therefore the number of columns.
    if (columns_.size() < size_t(columnCount_)) {
        columns_.resize(size_t(columnCount_));
        scratch_.resize(size_t(columnCount_));
    }
    for (int i = 0; i < columnCount_; ++i) columns_[size_t(i)] = {PQftype(r, i), PQfformat(r, i) == 1};
}

// With two rows row_ goes from -1 to 0, 1 and 2, and the third call returns false. It then rests
// at rowCount_, so further calls return false as well.
bool ResultRows::next() {
    if (row_ >= rowCount_) return false;
    ++row_;
    return row_ < rowCount_;
}

Value ResultRows::value(int column) const {
    Value value;
    if (!onValue(column)) {
        // Away from a row or column the data is an empty string and not null, so code that parses
        // it has a terminator to stop at.
        value.data = "";
        return value;
    }
    const Shape& shape = columns_[size_t(column)];
    value.type = shape.type;
    value.binary = shape.binary;
    value.data = PQgetvalue(result_.get(), row_, column);
    value.length = PQgetlength(result_.get(), row_, column);
    // A binary value shorter than its type's width would be read past its
    // end; such a value is read as text instead.
    if (value.binary) {
        int width = 0;
        switch (value.type) {
            case oid::boolean: width = 1; break;
            case oid::int2: width = 2; break;
            case oid::int4: case oid::object: case oid::float4: case oid::date: width = 4; break;
            case oid::int8: case oid::float8: case oid::time: case oid::timestamp: width = 8; break;
            default: break;
        }
        // Typed as bytea, the bytes are copied or viewed by their real length instead of the
        // type's width. Types with a width of 0 are not affected; numeric among them checks its
        // length in formatNumeric.
        if (value.length < width) value.type = oid::bytea;
    }
    return value;
}

// A position without a value counts as NULL, so the reads below give 0 or an empty view there
// instead of failing. Callers that must tell NULL from a real 0 have to ask here.
bool ResultRows::isNull(int column) const {
    return !onValue(column) || PQgetisnull(result_.get(), row_, column) == 1;
}

int64_t ResultRows::integer(int column) const { return isNull(column) ? 0 : integerOf(value(column)); }

double ResultRows::real(int column) const { return isNull(column) ? 0.0 : realOf(value(column)); }

// Numeric is a class of its own, apart from the floating types. Dates, times and types without a
// case are Text, the form textOf gives them.
ValueClass ResultRows::valueClass(int column) const {
    if (isNull(column)) return ValueClass::Null;
    switch (columns_[size_t(column)].type) {
        case oid::boolean: case oid::int2: case oid::int4: case oid::int8: case oid::object:
            return ValueClass::Integer;
        case oid::float4: case oid::float8: return ValueClass::Real;
        case oid::numeric: return ValueClass::Decimal;
        case oid::bytea: return ValueClass::Blob;
        default: return ValueClass::Text;
    }
}

// The current row for readDirectWith, without a virtual call: a value is
// read only after valueClass found it there and not NULL.
struct ResultRows::Direct {
    // Holds a reference to the rows and reads whichever row is current at the time of the call, so
    // it must not outlive them.
    struct Column {
        const ResultRows& rows;
        int column;
        ValueClass valueClass() const { return rows.valueClass(column); }
        int64_t integer() const { return integerOf(rows.value(column)); }
        double real() const { return realOf(rows.value(column)); }
        // One scratch string per column lets the texts of several columns of a row be held
        // together; the next formatted read of the same column overwrites its own.
        std::string_view text() const { return textOf(rows.value(column), rows.scratch_[size_t(column)]); }
    };
    const ResultRows& rows;
    Column at(int column) const { return {rows, column}; }
};

size_t ResultRows::readDirect(const DirectColumn* columns, size_t first, size_t count) const {
    return readDirectWith(Direct{*this}, columns, first, count);
}

std::string_view ResultRows::bytes(int column) const {
    if (isNull(column)) return {};
    const Value v = value(column);
    // A binary bytea is already the plain bytes and comes back as a view without a copy; other
    // types give the same bytes as text().
    if (v.type != oid::bytea || v.binary) return textOf(v, scratch_[size_t(column)]);
    // A bytea in text format: "\x" and two hex digits per byte.
    std::string& out = scratch_[size_t(column)];
    size_t escapedLength = 0;
    unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v.data), &escapedLength);
    // libpq returns null when it cannot convert the value, and the caller then sees the same empty
    // view as for NULL.
    if (bytes == nullptr) return {};
    // Copied with its length, since the bytes may include zeros: "\x00ff" gives the two bytes 00
    // and FF. The copy has to come before PQfreemem, which releases the buffer libpq allocated.
    out.assign(reinterpret_cast<const char*>(bytes), escapedLength);
    PQfreemem(bytes);
    return out;
}

// A bytea in text format stays in its "\x" form here; bytes() is the read that decodes it.
std::string_view ResultRows::text(int column) const {
    if (isNull(column)) return {};
    return textOf(value(column), scratch_[size_t(column)]);
}

}  // namespace vantor::db::pg
