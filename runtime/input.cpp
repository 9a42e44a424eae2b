// Host variables into statement parameters.
#include <charconv>
#include <cstring>

#include "interface/code_table.h"
#include "runtime/convert.h"
#include "runtime/datetime.h"

namespace vantor::runtime {

namespace {

// Views the host variable's own bytes, so the result is valid only while that storage is
// unchanged. The text ends at the first NUL or at the declared length, whichever comes first, and
// then loses its trailing blanks: "AB  " with length 4 gives "AB", and an all-blank variable gives
// an empty view.
std::string_view fixedText(const DescribedVariable& v) {
    const char* data = static_cast<const char*>(v.address);
    size_t length = strnlen(data, v.length);
    while (length > 0 && data[length - 1] == ' ') --length;
    return {data, length};
}

// The messages of this file say what is wrong with the variable's value;
// the caller names the statement and the host variable before them
// (variableFailure).
Failure invalidDatetime(std::string_view what, std::string_view text) {
    // The hint about time formats depends on `what` being exactly "time", the word bindInput
    // passes for HostForm::Time.
    return {sqlcodes::invalidDatetime, "",
            "holds the " + std::string(what) + " '" + std::string(text) +
                "', which is not valid: write it as yyyy-mm-dd, mm/dd/yyyy or dd.mm.yyyy" +
                (what == "time" ? " (times as hh:mm:ss, hh.mm.ss or hh:mm AM)" : "")};
}

// An integer of `size` bytes at the address, widened.
int64_t loadSigned(const void* address, unsigned size) {
    // memcpy makes the read independent of the address's alignment. Any size other than 1, 2 or 4
    // reads 8 bytes, so the caller must have at least that many there.
    switch (size) {
    case 1: { int8_t v; std::memcpy(&v, address, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, address, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, address, 4); return v; }
    default: { int64_t v; std::memcpy(&v, address, 8); return v; }
    }
}

uint64_t loadUnsigned(const void* address, unsigned size) {
    switch (size) {
    case 1: { uint8_t v; std::memcpy(&v, address, 1); return v; }
    case 2: { uint16_t v; std::memcpy(&v, address, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, address, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, address, 8); return v; }
    }
}

// Whether a text is a number as SQL reads one: blanks around, a sign,
// digits with at most one point, an exponent; or NaN or Infinity where
// the type has them.
bool isNumberText(std::string_view text, bool integerOnly) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    // Only one sign is taken: "+-5" leaves "-5", whose first character is no digit, and is
    // refused.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (!integerOnly) {
        // Setting bit 0x20 turns ASCII capitals into small letters, so the names passed in must be
        // in small letters.
        auto named = [&](std::string_view name) {
            if (text.size() != name.size()) return false;
            for (size_t i = 0; i < name.size(); ++i)
                if ((text[i] | 0x20) != name[i]) return false;
            return true;
        };
        // The sign is already gone here, so "-Infinity" passes as well.
        if (named("nan") || named("infinity") || named("inf")) return true;
    }
    // Digits on both sides of the point count together, so "5." and ".5" are numbers while "."
    // alone is not.
    size_t i = 0, digits = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') ++digits;
        else if (c == '.' && !point && !integerOnly) point = true;
        else break;
    }
    if (digits == 0) return false;
    if (i < text.size() && !integerOnly && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        const size_t exponentStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        // An exponent mark needs at least one digit after it: "1e" and "1e+" are refused.
        if (i == exponentStart) return false;
    }
    // Anything left over makes the text no number: "12abc" stops at 2 of 5 characters, and "1.5"
    // stops at the point when only integers are allowed.
    return i == text.size();
}

bool isNumberType(db::TypeClass type) {
    return type == db::TypeClass::Integer || type == db::TypeClass::Real || type == db::TypeClass::Numeric;
}

// Kept out of line and marked cold so that building the message does not weigh on the path of
// valid texts.
__attribute__((noinline, cold)) Failure notANumber(std::string_view text, db::TypeClass type) {
    return {sqlcodes::typeMismatch, "22018",
            "holds the text '" + std::string(text) + "', which is not " +
                (type == db::TypeClass::Integer ? "an integer" : "a number") +
                ", and the statement takes a number there"};
}

// A text bound where the database takes a number.
Status bindCharacters(db::Statement& statement, int number, std::string_view text, db::TypeClass parameterType) {
    // An empty or all-blank text has no digits, so it is refused for a number parameter but bound
    // as it is for any other type.
    if (isNumberType(parameterType) && !isNumberText(text, parameterType == db::TypeClass::Integer))
        return notANumber(text, parameterType);
    statement.bindText(number, text);
    return {};
}

}  // namespace

// Chooses a direct bind from the variable's form, size and signedness. None marks what needs the
// work bindInput does on the value: trimming, parsing, a range check or a byte count. A form added
// there needs a decision here too.
db::DirectBind planInput(const DescribedVariable& v, db::TypeClass parameterType) {
    switch (v.form) {
    case HostForm::Integer:
        if (!v.isUnsigned) {
            switch (v.size) {
            case 8: return db::DirectBind::Int64;
            case 4: return db::DirectBind::Int32;
            case 2: return db::DirectBind::Int16;
            case 1: return db::DirectBind::Int8;
            default: return db::DirectBind::None;
            }
        }
        // An unsigned 64-bit value may be beyond the database's integers.
        switch (v.size) {
        case 4: return db::DirectBind::UInt32;
        case 2: return db::DirectBind::UInt16;
        case 1: return db::DirectBind::UInt8;
        default: return db::DirectBind::None;
        }
    case HostForm::Real:
        return v.size == 8 ? db::DirectBind::Double : v.size == 4 ? db::DirectBind::Float : db::DirectBind::None;
    case HostForm::Text:
        // A text for a number is checked first.
        return isNumberType(parameterType) ? db::DirectBind::None : db::DirectBind::TerminatedText;
    default: return db::DirectBind::None;
    }
}

// Looks at the indicator first, then converts by form. Every failure is returned before anything
// is bound for this parameter.
Status bindInput(db::Statement& statement, int number, const DescribedVariable& v, std::string& scratch,
                 db::TypeClass parameterType) {
    // A negative indicator means NULL, and the variable itself is then not read, so its contents
    // may be invalid.
    if (v.indicator != nullptr && *v.indicator < 0) {
        statement.bindNull(number);
        return {};
    }
    switch (v.form) {
    case HostForm::Integer:
        if (!v.isUnsigned) {
            statement.bindInteger(number, loadSigned(v.address, v.size));
            return {};
        }
        // Only 8-byte variables can fail this: 9223372036854775807 still binds, one more is
        // refused rather than wrapping to a negative number.
        if (const uint64_t value = loadUnsigned(v.address, v.size); value <= uint64_t(INT64_MAX)) {
            statement.bindInteger(number, int64_t(value));
        } else {
            return Failure{sqlcodes::valueOutOfRange, "",
                           "holds " + std::to_string(value) + ", beyond the database's 64-bit integers"};
        }
        return {};
    case HostForm::Real:
        if (v.size == 4) {
            float value;
            std::memcpy(&value, v.address, sizeof value);
            statement.bindReal(number, value);
        } else {
            double value;
            std::memcpy(&value, v.address, sizeof value);
            statement.bindReal(number, value);
        }
        return {};
    case HostForm::Flag: {
        // The first byte decides how the flag is read: 0x20 and above is a character, so 'Y' binds
        // as the text "Y"; a lower one, as in an int holding 0 or 1, means a number.
        const unsigned char first = *static_cast<const unsigned char*>(v.address);
        if (first >= 0x20) {
            // One character, without the blank that pads it.
            statement.bindText(number, std::string_view(static_cast<const char*>(v.address), first == ' ' ? 0 : 1));
        } else {
            // Tests the whole variable rather than the first byte, and binds any nonzero value as
            // 1.
            const bool set = v.isUnsigned ? loadUnsigned(v.address, v.size) != 0 : loadSigned(v.address, v.size) != 0;
            statement.bindInteger(number, set ? 1 : 0);
        }
        return {};
    }
    case HostForm::Fixed: return bindCharacters(statement, number, fixedText(v), parameterType);
    case HostForm::Text: {
        const char* data = static_cast<const char*>(v.address);
        // Unlike the Fixed form, trailing blanks are kept. strnlen stops at the declared length
        // when there is no NUL.
        return bindCharacters(statement, number, std::string_view(data, strnlen(data, v.length)), parameterType);
    }
    case HostForm::Bytes: {
        // The whole variable, or as many bytes as a positive indicator says.
        size_t length = v.length;
        // With 16 bytes declared, an indicator of 5 binds 5 bytes, while 0 or 20 binds all 16.
        if (v.indicator != nullptr && *v.indicator > 0 && size_t(*v.indicator) < length) length = size_t(*v.indicator);
        statement.bindBytes(number, std::string_view(static_cast<const char*>(v.address), length));
        return {};
    }
    case HostForm::CountedBytes: {
        // As many bytes as the count says, never more than the room.
        int16_t count = 0;
        std::memcpy(&count, v.address, sizeof count);
        // With room for 100 bytes, a count of 300 binds 100 and a count of -1 binds none. The sign
        // is tested before the cast, which would turn -1 into a huge size.
        const size_t length = count < 0 ? 0 : std::min<size_t>(size_t(count), v.length);
        statement.bindBytes(number, std::string_view(static_cast<const char*>(v.address) + sizeof count, length));
        return {};
    }
    case HostForm::Date: {
        const std::string_view text = fixedText(v);
        const auto date = parseHostDate(text);
        if (!date) return invalidDatetime("date", text);
        // Makes room for isoDate to write into, then cuts the string to the length it returns. The
        // string is the caller's, so the bound text outlives this call.
        scratch.resize(16);
        scratch.resize(isoDate(*date, scratch.data()));
        statement.bindText(number, scratch);
        return {};
    }
    case HostForm::Time: {
        const std::string_view text = fixedText(v);
        const auto time = parseHostTime(text);
        if (!time) return invalidDatetime("time", text);
        scratch.resize(16);
        scratch.resize(isoTime(*time, scratch.data()));
        statement.bindText(number, scratch);
        return {};
    }
    // These forms hold no value to bind, so they leave the switch for the failure below.
    case HostForm::Unset:
    case HostForm::Sqlda: break;
    }
    return Failure{sqlcodes::invalidCall, "",
                   "has SQL type " + std::to_string(v.sqlType) + ", which the run-time does not know"};
}

}  // namespace vantor::runtime
