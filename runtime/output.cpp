// Column values into host variables.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "db/sqlcodes.h"
#include "runtime/convert.h"
#include "runtime/datetime.h"

namespace vantor::runtime {

namespace {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// What a column holds, read the way the host variable needs it: numbers
// as numbers where the column is declared numeric, everything else as text
// (SQLite keeps any value in any column, and expressions have no declared
// type at all).
struct Value {
    enum Kind { Integer, Real, Text } kind = Text;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;
};

// True for the variables that take text; a Boolean (452 of length 1) takes
// a number.
bool isCharacter(const HostVariable& v) {
    switch (v.sqlType) {
    case 452: return v.length != 1;
    case 460: case 384: case 388: return true;
    default: return false;
    }
}

Value readValue(const db::Row& row, int column, db::TypeClass type, const HostVariable& v) {
    Value value;
    if (!isCharacter(v) && (type == db::TypeClass::Integer || type == db::TypeClass::Boolean)) {
        value.kind = Value::Integer;
        value.integer = row.integer(column);
    } else if (!isCharacter(v) && type == db::TypeClass::Real) {
        value.kind = Value::Real;
        value.real = row.real(column);
    } else {
        value.text = row.text(column);
    }
    return value;
}

// A NULL reads as 0 or as an empty text on every backend, so the separate
// null test runs only for a value that looks like one.
bool isNull(const db::Row& row, int column, const Value& value) {
    const bool looksNull = value.kind == Value::Integer ? value.integer == 0
                           : value.kind == Value::Real  ? value.real == 0
                                                        : value.text.empty();
    return looksNull && row.isNull(column);
}

// A number from the value: a text must be a number and nothing else.
struct Number {
    bool isInteger = true;
    int64_t integer = 0;
    double real = 0;
};

std::optional<Number> numberFrom(const Value& value) {
    Number n;
    if (value.kind == Value::Integer) {
        n.integer = value.integer;
        return n;
    }
    if (value.kind == Value::Real) {
        n.isInteger = false;
        n.real = value.real;
        return n;
    }
    const std::string_view text = trimBlanks(value.text);
    const char* end = text.data() + text.size();
    if (auto [p, ec] = std::from_chars(text.data(), end, n.integer); ec == std::errc() && p == end && !text.empty())
        return n;
    n.isInteger = false;
    if (auto [p, ec] = std::from_chars(text.data(), end, n.real); ec == std::errc() && p == end && !text.empty())
        return n;
    return std::nullopt;
}

Failure notANumber(const Value& value, int column, std::string_view hostType) {
    return {sqlcodes::typeMismatch, "22018",
            "the value '" + std::string(value.text) + "' of column " + std::to_string(column + 1) +
                " is not a number and cannot go into " + std::string(hostType) + " host variable"};
}

Failure outOfRange(std::string_view value, int column, std::string_view hostType) {
    return {sqlcodes::valueOutOfRange, "",
            "the value " + std::string(value) + " of column " + std::to_string(column + 1) + " does not fit " +
                std::string(hostType) + " host variable: declare it wider"};
}

// The integer for an int or short variable: reals lose their fraction,
// as SQL assignment to an integer does.
std::optional<Failure> integerFor(const Value& value, int column, int64_t low, int64_t high,
                                  std::string_view hostType, int64_t& out) {
    const auto n = numberFrom(value);
    if (!n) return notANumber(value, column, hostType);
    if (n->isInteger) {
        out = n->integer;
    } else {
        if (!(n->real > double(low) - 1.0 && n->real < double(high) + 1.0))
            return outOfRange(std::to_string(n->real), column, hostType);
        out = int64_t(n->real);
    }
    if (out < low || out > high) return outOfRange(std::to_string(out), column, hostType);
    return std::nullopt;
}

template <class Narrow>
std::optional<Failure> storeInteger(const Value& value, int column, std::string_view hostType, void* address) {
    int64_t wide;
    if (auto failure = integerFor(value, column, std::numeric_limits<Narrow>::min(), std::numeric_limits<Narrow>::max(),
                                  hostType, wide))
        return failure;
    const Narrow narrow = Narrow(wide);
    std::memcpy(address, &narrow, sizeof narrow);
    return std::nullopt;
}

// Writes text into a fixed-length variable, blank padded.
bool storeFixed(std::string_view text, const HostVariable& v) {
    char* data = static_cast<char*>(v.address);
    const size_t copied = std::min<size_t>(text.size(), v.length);
    std::memcpy(data, text.data(), copied);
    std::memset(data + copied, ' ', v.length - copied);
    return copied < text.size();
}

// Writes text and its NUL into a variable of `length` bytes.
bool storeTerminated(std::string_view text, const HostVariable& v) {
    if (v.length == 0) return !text.empty();
    char* data = static_cast<char*>(v.address);
    const size_t copied = std::min<size_t>(text.size(), v.length - 1u);
    std::memcpy(data, text.data(), copied);
    data[copied] = '\0';
    return copied < text.size();
}

// The text a character variable receives: dates and times in the package's
// format, anything else as the database gives it.
std::string_view characterValue(std::string_view text, bool asDate, bool asTime, uint32_t dateFormat,
                                char* buffer) {
    if (asDate) {
        if (auto date = parseDatabaseDate(text)) return {buffer, formatDate(*date, dateFormat, buffer)};
    } else if (asTime) {
        if (auto time = parseDatabaseTime(text)) return {buffer, formatTime(*time, dateFormat, buffer)};
    }
    return text;
}

}  // namespace

OutputPath planOutput(db::TypeClass type, const HostVariable& v) {
    const bool integer = type == db::TypeClass::Integer || type == db::TypeClass::Boolean;
    const bool datetime = type == db::TypeClass::Date || type == db::TypeClass::Time;
    if (v.sqlType == 496 && v.length == 8 && integer) return OutputPath::Int64FromInteger;
    if (v.sqlType == 496 && integer) return OutputPath::Int32FromInteger;
    if (v.sqlType == 500 && integer) return OutputPath::Int16FromInteger;
    if (v.sqlType == 480 && v.length == 8 && type == db::TypeClass::Real) return OutputPath::DoubleFromReal;
    if (v.sqlType == 480 && v.length == 8 && integer) return OutputPath::DoubleFromInteger;
    if (v.sqlType == 460 && !datetime) return OutputPath::TerminatedText;
    if (v.sqlType == 452 && v.length != 1 && !datetime) return OutputPath::FixedText;
    return OutputPath::General;
}

bool storeDirect(const db::Row& row, int column, OutputPath path, const HostVariable& v) {
    switch (path) {
    case OutputPath::Int64FromInteger:
    case OutputPath::Int32FromInteger:
    case OutputPath::Int16FromInteger: {
        const int64_t value = row.integer(column);
        if (value == 0 && row.isNull(column)) return false;
        if (path == OutputPath::Int64FromInteger) {
            std::memcpy(v.address, &value, sizeof value);
        } else if (path == OutputPath::Int32FromInteger) {
            if (value < INT32_MIN || value > INT32_MAX) return false;
            const int32_t narrow = int32_t(value);
            std::memcpy(v.address, &narrow, sizeof narrow);
        } else {
            if (value < INT16_MIN || value > INT16_MAX) return false;
            const int16_t narrow = int16_t(value);
            std::memcpy(v.address, &narrow, sizeof narrow);
        }
        break;
    }
    case OutputPath::DoubleFromReal:
    case OutputPath::DoubleFromInteger: {
        const double value = path == OutputPath::DoubleFromReal ? row.real(column) : double(row.integer(column));
        if (value == 0 && row.isNull(column)) return false;
        std::memcpy(v.address, &value, sizeof value);
        break;
    }
    case OutputPath::TerminatedText:
    case OutputPath::FixedText: {
        const std::string_view text = row.text(column);
        if (text.empty() && row.isNull(column)) return false;
        char* data = static_cast<char*>(v.address);
        if (path == OutputPath::TerminatedText) {
            if (text.size() >= v.length) return false;
            std::memcpy(data, text.data(), text.size());
            data[text.size()] = '\0';
        } else {
            if (text.size() > v.length) return false;
            std::memcpy(data, text.data(), text.size());
            std::memset(data + text.size(), ' ', v.length - text.size());
        }
        break;
    }
    case OutputPath::General:
        return false;
    }
    if (v.indicator != nullptr) *v.indicator = 0;
    return true;
}

std::optional<Failure> storeOutput(const db::Row& row, int column, db::TypeClass type, const HostVariable& v,
                                   uint32_t dateFormat, bool& truncated) {
    const Value value = readValue(row, column, type, v);
    if (isNull(row, column, value)) {
        if (v.indicator == nullptr)
            return Failure{sqlcodes::nullWithoutIndicator, "",
                           "column " + std::to_string(column + 1) +
                               " is NULL and its host variable has no indicator: add one (:v :ind)"};
        *v.indicator = -1;
        return std::nullopt;
    }
    int16_t indicator = 0;
    switch (v.sqlType) {
    case 496:
        if (v.length == 8) {
            if (auto failure = storeInteger<int64_t>(value, column, "a long int", v.address)) return failure;
        } else if (auto failure = storeInteger<int32_t>(value, column, "an int", v.address)) {
            return failure;
        }
        break;
    case 500:
        if (auto failure = storeInteger<int16_t>(value, column, "a short", v.address)) return failure;
        break;
    case 480: {
        const auto n = numberFrom(value);
        if (!n) return notANumber(value, column, "a float");
        const double real = n->isInteger ? double(n->integer) : n->real;
        if (v.length == 4) {
            if (std::isfinite(real) && std::fabs(real) > FLT_MAX)
                return outOfRange(std::to_string(real), column, "a 4-byte float");
            const float narrow = float(real);
            std::memcpy(v.address, &narrow, sizeof narrow);
        } else {
            std::memcpy(v.address, &real, sizeof real);
        }
        break;
    }
    case 452:
    case 460:
    case 384:
    case 388: {
        if (v.sqlType == 452 && v.length == 1) {
            // A Boolean: the whole int, see convert.h.
            int32_t flag;
            if (const auto n = numberFrom(value)) {
                flag = (n->isInteger ? n->integer != 0 : n->real != 0) ? 1 : 0;
            } else {
                const std::string_view text = value.text;
                flag = text.empty() ? ' ' : static_cast<unsigned char>(text[0]);
                if (text.size() > 1) indicator = int16_t(std::min<size_t>(text.size(), INT16_MAX));
            }
            std::memcpy(v.address, &flag, sizeof flag);
            break;
        }
        char buffer[32];
        const bool asDate = v.sqlType == 384 || (type == db::TypeClass::Date && v.sqlType != 388);
        const bool asTime = v.sqlType == 388 || (type == db::TypeClass::Time && v.sqlType != 384);
        const std::string_view text = characterValue(value.text, asDate, asTime, dateFormat, buffer);
        const bool cut = v.sqlType == 460 ? storeTerminated(text, v) : storeFixed(text, v);
        if (cut) indicator = int16_t(std::min<size_t>(text.size(), INT16_MAX));
        break;
    }
    default:
        return Failure{sqlcodes::invalidCall, "",
                       "output host variable for column " + std::to_string(column + 1) + " has SQL type " +
                           std::to_string(v.sqlType) + ", which the run-time does not know"};
    }
    if (indicator != 0) truncated = true;
    if (v.indicator != nullptr) *v.indicator = indicator;
    return std::nullopt;
}

}  // namespace vantor::runtime
