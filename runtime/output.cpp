// Column values into host variables.
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "interface/code_table.h"
#include "runtime/convert.h"
#include "runtime/datetime.h"

namespace vantor::runtime {

namespace {

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A value read by the class the database holds it in: SQLite keeps any
// value in any column, and expressions have no declared type at all, so
// the declared type cannot tell a REAL from a text.
struct Value {
    db::ValueClass kind = db::ValueClass::Text;
    int64_t integer = 0;
    double real = 0;
    std::string_view text;  // Text, Decimal; Blob: the bytes
};

// Only the member that the value's class fills is set; the others keep their zeros. For blobs,
// decimals and texts it holds a view, not a copy, so the bytes the row hands out must stay in
// place until the value is stored.
Value readValue(const db::Row& row, int column) {
    Value value;
    value.kind = row.valueClass(column);
    switch (value.kind) {
    case db::ValueClass::Null: break;
    case db::ValueClass::Integer: value.integer = row.integer(column); break;
    case db::ValueClass::Real: value.real = row.real(column); break;
    case db::ValueClass::Blob: value.text = row.bytes(column); break;
    case db::ValueClass::Decimal:
    case db::ValueClass::Text: value.text = row.text(column); break;
    }
    return value;
}

// A number from the value: a text must be a number and nothing else.  An
// integer text beyond int64 but within uint64 is kept whole for unsigned
// variables.
struct Number {
    // Says which of the three members below counts. The others may hold leftovers of an earlier
    // try: the text "12.5" leaves 12 in integer although the result is Real with 12.5 in real.
    enum { Signed, Unsigned, Real } kind = Signed;
    int64_t integer = 0;
    uint64_t whole = 0;
    double real = 0;
};

// Tries the narrowest reading first and goes on to the next only when the whole text did not
// match, so an integer text never passes through a double and loses digits. No value comes back
// for NULL, bytes, blank text or anything with characters left over, such as "12abc".
std::optional<Number> numberFrom(const Value& value) {
    Number n;
    switch (value.kind) {
    case db::ValueClass::Integer: n.integer = value.integer; return n;
    case db::ValueClass::Real:
        n.kind = Number::Real;
        n.real = value.real;
        return n;
    case db::ValueClass::Null:
    case db::ValueClass::Blob: return std::nullopt;
    case db::ValueClass::Decimal:
    case db::ValueClass::Text: break;
    }
    // Blank padding around the digits is dropped because from_chars skips no leading blanks, and
    // trailing ones would fail the test that the parse reached the end.
    const std::string_view text = trimBlanks(value.text);
    if (text.empty()) return std::nullopt;
    const char* end = text.data() + text.size();
    // Reaching the end matters as much as the error code: for "12.5" from_chars succeeds and stops
    // at the point, and without p == end the value would be taken for 12.
    if (auto [p, ec] = std::from_chars(text.data(), end, n.integer); ec == std::errc() && p == end) return n;
    n.kind = Number::Unsigned;
    // Reached by a positive integer text above the int64 range, such as "9223372036854775808". An
    // Unsigned result is therefore greater than INT64_MAX, which storeInteger and the Flag form
    // rely on.
    if (auto [p, ec] = std::from_chars(text.data(), end, n.whole); ec == std::errc() && p == end) return n;
    n.kind = Number::Real;
    // Takes fractions and exponents, and also integers too large for uint64, which are rounded to
    // the nearest double. A text beyond the range of double, such as "1e400", yields an error and
    // so no number.
    if (auto [p, ec] = std::from_chars(text.data(), end, n.real); ec == std::errc() && p == end) return n;
    return std::nullopt;
}

// The messages below say what went wrong with the value; the caller names
// the statement and the host variable before them (variableFailure).
__attribute__((noinline, cold)) Failure notANumber(const Value& value, int column, std::string_view hostType) {
    // A blob is named, not quoted, since its bytes need not be printable. Columns count from 0 in
    // the code and from 1 in the message.
    const std::string shown = value.kind == db::ValueClass::Blob ? std::string("bytes") : "'" + std::string(value.text) + "'";
    return {sqlcodes::typeMismatch, "22018",
            "is " + std::string(hostType) + ", and the value " + shown + " of column " + std::to_string(column + 1) +
                " is not a number"};
}

__attribute__((noinline, cold)) Failure outOfRange(std::string_view value, int column, std::string_view hostType) {
    return {sqlcodes::valueOutOfRange, "",
            "is " + std::string(hostType) + ", too narrow for the value " + std::string(value) + " of column " +
                std::to_string(column + 1) + ": declare it wider"};
}

const char* integerName(const DescribedVariable& v) {
    if (v.isUnsigned) {
        switch (v.size) {
        case 1: return "an unsigned char";
        case 2: return "an unsigned short";
        case 4: return "an unsigned int";
        default: return "an unsigned long int";
        }
    }
    switch (v.size) {
    case 1: return "a signed char";
    case 2: return "a short";
    case 4: return "an int";
    default: return "a long int";
    }
}

std::string realText(double real) {
    // The shortest text that reads back as the same double needs far less than 64 characters, so
    // the result of to_chars is used without looking at its error code.
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, real).ptr);
}

// The integer for an integer variable of `size` bytes: reals lose their
// fraction, as SQL assignment to an integer does; what does not fit is
// refused.
Status storeInteger(const Value& value, int column, const DescribedVariable& v) {
    const auto n = numberFrom(value);
    const char* name = integerName(v);
    if (!n) return notANumber(value, column, name);
    const unsigned bits = 8u * v.size;
    if (v.isUnsigned) {
        // A shift by 64 is undefined, so the 8-byte case takes its limit from a constant. For size
        // 2, bits is 16 and high is 65535.
        const uint64_t high = bits == 64 ? UINT64_MAX : (uint64_t(1) << bits) - 1;
        uint64_t out;
        if (n->kind == Number::Signed) {
            if (n->integer < 0) return outOfRange(std::to_string(n->integer), column, name);
            out = uint64_t(n->integer);
        } else if (n->kind == Number::Unsigned) {
            out = n->whole;
        } else {
            // The range is tested before the cast, because casting a real that does not fit is
            // undefined. For one byte the open range is -1 to 256: 255.9 is stored as 255, -0.5 as
            // 0, and 256.0 is refused. The test is written as a negation so that a NaN, for which
            // both comparisons are false, is refused too.
            if (!(n->real > -1.0 && n->real < double(high) + 1.0)) return outOfRange(realText(n->real), column, name);
            out = uint64_t(n->real);
        }
        // Catches the integers, which have had no upper check yet: 300 for a one-byte variable
        // stops here.
        if (out > high) return outOfRange(std::to_string(out), column, name);
        switch (v.size) {
        case 1: { const uint8_t x = uint8_t(out); std::memcpy(v.address, &x, 1); break; }
        // Narrowing into a local of the exact width first makes the copy right on either byte
        // order and keeps it from writing past the variable; memcpy asks for no alignment of the
        // address.
        case 2: { const uint16_t x = uint16_t(out); std::memcpy(v.address, &x, 2); break; }
        case 4: { const uint32_t x = uint32_t(out); std::memcpy(v.address, &x, 4); break; }
        default: std::memcpy(v.address, &out, 8); break;
        }
        return {};
    }
    // For size 2 this gives 32767, and low becomes -32768. The 8-byte limit is again a constant,
    // as 1 shifted by 63 is no int64_t value.
    const int64_t high = bits == 64 ? INT64_MAX : (int64_t(1) << (bits - 1)) - 1;
    const int64_t low = -high - 1;
    int64_t out;
    if (n->kind == Number::Signed) {
        out = n->integer;
    } else if (n->kind == Number::Unsigned) {
        // No signed variable can hold this: numberFrom yields Unsigned only after the int64
        // reading failed.
        return outOfRange(std::to_string(n->whole), column, name);
    } else {
        // The limits are one wider on each side since the cast drops the fraction: for a short,
        // 32767.9 becomes 32767 and -32768.9 becomes -32768, while 32768.0 is refused. A NaN is
        // refused by the negated form.
        if (!(n->real > double(low) - 1.0 && n->real < double(high) + 1.0))
            return outOfRange(realText(n->real), column, name);
        out = int64_t(n->real);
    }
    if (out < low || out > high) return outOfRange(std::to_string(out), column, name);
    switch (v.size) {
    case 1: { const int8_t x = int8_t(out); std::memcpy(v.address, &x, 1); break; }
    case 2: { const int16_t x = int16_t(out); std::memcpy(v.address, &x, 2); break; }
    case 4: { const int32_t x = int32_t(out); std::memcpy(v.address, &x, 4); break; }
    default: std::memcpy(v.address, &out, 8); break;
    }
    return {};
}

// Writes text into a fixed-length variable, blank padded.
bool storeFixed(std::string_view text, const DescribedVariable& v) {
    char* data = static_cast<char*>(v.address);
    const size_t copied = std::min<size_t>(text.size(), v.length);
    std::memcpy(data, text.data(), copied);
    // Pads up to the declared length, so no characters of an earlier row remain: "AB" in a
    // variable of 5 becomes "AB" and three blanks. The result is true when text was cut.
    std::memset(data + copied, ' ', v.length - copied);
    return copied < text.size();
}

// Writes text and its NUL into a variable of `length` bytes.
bool storeTerminated(std::string_view text, const DescribedVariable& v) {
    // With no room even for the NUL nothing may be written, and length - 1 below would wrap
    // around. Any text but an empty one counts as cut.
    if (v.length == 0) return !text.empty();
    char* data = static_cast<char*>(v.address);
    // One byte is kept for the NUL: "HELLO" in a variable of 5 bytes becomes "HELL" and the result
    // is true.
    const size_t copied = std::min<size_t>(text.size(), v.length - 1u);
    std::memcpy(data, text.data(), copied);
    data[copied] = '\0';
    return copied < text.size();
}

// The text a character variable receives: a number as its exact text,
// dates and times in the package's format, anything else as the database
// gives it.
std::string_view characterValue(const Value& value, bool asDate, bool asTime, uint32_t dateFormat, char* buffer,
                                size_t bufferSize) {
    // The class of the value goes before asDate and asTime, so a number in a date column comes out
    // as its digits. The view returned here points into the caller's buffer, which must outlive
    // it.
    if (value.kind == db::ValueClass::Integer)
        return {buffer, size_t(std::to_chars(buffer, buffer + bufferSize, value.integer).ptr - buffer)};
    if (value.kind == db::ValueClass::Real)
        return {buffer, size_t(std::to_chars(buffer, buffer + bufferSize, value.real).ptr - buffer)};
    if (asDate) {
        // A text that does not parse as a date falls through to the end and is handed over
        // unchanged instead of being refused; times do the same.
        if (auto date = parseDatabaseDate(value.text)) return {buffer, formatDate(*date, dateFormat, buffer)};
    } else if (asTime) {
        if (auto time = parseDatabaseTime(value.text)) return {buffer, formatTime(*time, dateFormat, buffer)};
    }
    return value.text;
}

__attribute__((noinline, cold)) Failure bytesLost(int column) {
    return {sqlcodes::typeMismatch, "",
            "is char, which would lose the bytes of column " + std::to_string(column + 1) +
                " (a NUL among them): declare it unsigned char[n]"};
}

}  // namespace

// Picks a direct read only where the value needs no conversion beyond what that read's kind names.
// Unsigned, one-byte and float variables, and dates, which characterValue must reformat, get None;
// storeOutput handles those forms.
db::DirectRead planOutput(db::TypeClass type, const DescribedVariable& v) {
    const bool integer = type == db::TypeClass::Integer || type == db::TypeClass::Boolean;
    const bool signedInteger = v.form == HostForm::Integer && !v.isUnsigned;
    if (signedInteger && v.size == 8 && integer) return db::DirectRead::Int64;
    if (signedInteger && v.size == 4 && integer) return db::DirectRead::Int32;
    if (signedInteger && v.size == 2 && integer) return db::DirectRead::Int16;
    if (v.form == HostForm::Real && v.size == 8 && type == db::TypeClass::Real) return db::DirectRead::DoubleFromReal;
    if (v.form == HostForm::Real && v.size == 8 && integer) return db::DirectRead::DoubleFromInteger;
    // Only a text column is sure to hold texts: any other may hold a number,
    // which has its own exact text.
    if (v.form == HostForm::Text && type == db::TypeClass::Text) return db::DirectRead::TerminatedText;
    if (v.form == HostForm::Fixed && type == db::TypeClass::Text) return db::DirectRead::FixedText;
    return db::DirectRead::None;
}

Status storeOutput(const db::Row& row, int column, db::TypeClass type, const DescribedVariable& v, uint32_t dateFormat,
                   bool& truncated) {
    const Value value = readValue(row, column);
    // NULL is settled before the form is looked at: the indicator becomes -1 and the variable
    // itself keeps its old content. Without an indicator the program could not tell, so the call
    // fails.
    if (value.kind == db::ValueClass::Null) {
        if (v.indicator == nullptr)
            return Failure{sqlcodes::nullWithoutIndicator, "",
                           "receives the NULL of column " + std::to_string(column + 1) + " and has no indicator"};
        *v.indicator = -1;
        return {};
    }
    // Stays 0 when the value fits; the forms below set it to the full length of a value that was
    // cut. A failure returns before the indicator is written.
    int16_t indicator = 0;
    switch (v.form) {
    case HostForm::Integer:
        if (Status status = storeInteger(value, column, v); !status.ok()) return status;
        break;
    case HostForm::Real: {
        const auto n = numberFrom(value);
        if (!n) return notANumber(value, column, v.size == 4 ? "a float" : "a double");
        const double real = n->kind == Number::Signed     ? double(n->integer)
                            : n->kind == Number::Unsigned ? double(n->whole)
                                                          : n->real;
        if (v.size == 4) {
            // Only finite values are checked, so infinities and NaN pass into the float as they
            // are. A finite 1e39 is refused, being beyond FLT_MAX.
            if (std::isfinite(real) && std::fabs(real) > FLT_MAX)
                return outOfRange(realText(real), column, "a 4-byte float");
            const float narrow = float(real);
            std::memcpy(v.address, &narrow, sizeof narrow);
        } else {
            std::memcpy(v.address, &real, sizeof real);
        }
        break;
    }
    case HostForm::Flag: {
        // A Boolean: the whole int, see convert.h.
        int64_t flag;
        if (const auto n = numberFrom(value)) {
            // Unsigned needs no comparison with zero, as such a number is above INT64_MAX. The
            // text "0.0" gives 0 and "7" gives 1.
            flag = (n->kind == Number::Signed ? n->integer != 0 : n->kind == Number::Unsigned || n->real != 0) ? 1 : 0;
        } else {
            const std::string_view text = value.text;
            // What is not a number gives the code of its first character: "Y" stores 89, and "YES"
            // stores 89 with an indicator of 3. An empty text counts as a blank.
            flag = text.empty() ? ' ' : static_cast<unsigned char>(text[0]);
            if (text.size() > 1) indicator = int16_t(std::min<size_t>(text.size(), INT16_MAX));
        }
        switch (v.size) {
        case 1: { const int8_t x = int8_t(flag); std::memcpy(v.address, &x, 1); break; }
        case 2: { const int16_t x = int16_t(flag); std::memcpy(v.address, &x, 2); break; }
        case 4: { const int32_t x = int32_t(flag); std::memcpy(v.address, &x, 4); break; }
        default: std::memcpy(v.address, &flag, 8); break;
        }
        break;
    }
    case HostForm::Text:
    case HostForm::Fixed:
    case HostForm::Date:
    case HostForm::Time: {
        if (value.kind == db::ValueClass::Blob && value.text.find('\0') != std::string_view::npos)
            return bytesLost(column);
        char buffer[40];
        // The variable's own form wins over the column's type, so asDate and asTime are never both
        // true: a Date variable on a Time column is treated as a date.
        const bool asDate = v.form == HostForm::Date || (type == db::TypeClass::Date && v.form != HostForm::Time);
        const bool asTime = v.form == HostForm::Time || (type == db::TypeClass::Time && v.form != HostForm::Date);
        const std::string_view text = characterValue(value, asDate, asTime, dateFormat, buffer, sizeof buffer);
        // Only the Text form ends in a NUL; Fixed, Date and Time variables are blank padded.
        const bool cut = v.form == HostForm::Text ? storeTerminated(text, v) : storeFixed(text, v);
        // The length is capped to what the indicator holds: 40000 characters are reported as
        // 32767. A cut text is never empty, so the indicator cannot be 0 here, and the test after
        // the switch depends on that.
        if (cut) indicator = int16_t(std::min<size_t>(text.size(), INT16_MAX));
        break;
    }
    case HostForm::Bytes: {
        // The bytes as they are, the rest of the variable cleared; the
        // indicator tells how many there are.
        char buffer[40];
        // Both flags are false, so dates keep the database's spelling; the integer 42 still
        // arrives as its two digits.
        const std::string_view bytes = characterValue(value, false, false, dateFormat, buffer, sizeof buffer);
        const size_t copied = std::min<size_t>(bytes.size(), v.length);
        char* data = static_cast<char*>(v.address);
        if (copied != 0) std::memcpy(data, bytes.data(), copied);
        std::memset(data + copied, 0, v.length - copied);
        if (copied < bytes.size()) truncated = true;
        // Unlike the other forms, this one reports the length even when nothing was cut, and so
        // returns before the shared ending, which would take a nonzero indicator for truncation.
        // Five bytes in a variable of 8 give 5 and three zero bytes.
        if (v.indicator != nullptr) *v.indicator = int16_t(std::min<size_t>(bytes.size(), INT16_MAX));
        return {};
    }
    case HostForm::CountedBytes: {
        // The count first, then the bytes that fit; a value cut short sets
        // the indicator to its whole length.
        char buffer[40];
        const std::string_view bytes = characterValue(value, false, false, dateFormat, buffer, sizeof buffer);
        const size_t copied = std::min<size_t>(bytes.size(), v.length);
        char* data = static_cast<char*>(v.address);
        // The count is of the bytes stored, not of the whole value. It takes two bytes ahead of
        // the data, so v.length covers only what follows it. Bytes after the copied ones are left
        // as they were.
        const int16_t count = int16_t(copied);
        std::memcpy(data, &count, sizeof count);
        if (copied != 0) std::memcpy(data + sizeof count, bytes.data(), copied);
        if (copied < bytes.size()) indicator = int16_t(std::min<size_t>(bytes.size(), INT16_MAX));
        break;
    }
    case HostForm::Unset:
    case HostForm::Sqlda:
        return Failure{sqlcodes::invalidCall, "",
                       "has SQL type " + std::to_string(v.sqlType) + ", which the run-time does not know (column " +
                           std::to_string(column + 1) + ")"};
    }
    // The flag is only ever raised here, so one flag can gather the outcome of several columns;
    // the caller has to clear it beforehand.
    if (indicator != 0) truncated = true;
    if (v.indicator != nullptr) *v.indicator = indicator;
    return {};
}

}  // namespace vantor::runtime
