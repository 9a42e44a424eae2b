// Host variables into statement parameters.
#include <cstring>

#include "db/sqlcodes.h"
#include "runtime/convert.h"
#include "runtime/datetime.h"

namespace vantor::runtime {

namespace {

std::string_view fixedText(const HostVariable& v) {
    const char* data = static_cast<const char*>(v.address);
    size_t length = strnlen(data, v.length);
    while (length > 0 && data[length - 1] == ' ') --length;
    return {data, length};
}

Failure invalidDatetime(std::string_view what, std::string_view text, int number) {
    return {sqlcodes::invalidDatetime, "",
            "the " + std::string(what) + " '" + std::string(text) + "' given for parameter $" +
                std::to_string(number) + " is not valid: write it as yyyy-mm-dd, mm/dd/yyyy or dd.mm.yyyy" +
                (what == "time" ? " (times as hh:mm:ss, hh.mm.ss or hh:mm AM)" : "")};
}

}  // namespace

std::optional<Failure> bindInput(db::Statement& statement, int number, const HostVariable& v, std::string& scratch) {
    if (v.indicator != nullptr && *v.indicator < 0) {
        statement.bindNull(number);
        return std::nullopt;
    }
    switch (v.sqlType) {
    case 452: {
        if (v.length == 1) {
            const unsigned char first = *static_cast<const unsigned char*>(v.address);
            if (first >= 0x20) {
                statement.bindText(number, fixedText(v));
            } else {
                int32_t flag;
                std::memcpy(&flag, v.address, sizeof flag);
                statement.bindInteger(number, flag != 0 ? 1 : 0);
            }
            return std::nullopt;
        }
        statement.bindText(number, fixedText(v));
        return std::nullopt;
    }
    case 460: {
        const char* data = static_cast<const char*>(v.address);
        statement.bindText(number, std::string_view(data, strnlen(data, v.length)));
        return std::nullopt;
    }
    case 384: {
        const std::string_view text = fixedText(v);
        const auto date = parseHostDate(text);
        if (!date) return invalidDatetime("date", text, number);
        scratch.resize(16);
        scratch.resize(isoDate(*date, scratch.data()));
        statement.bindText(number, scratch);
        return std::nullopt;
    }
    case 388: {
        const std::string_view text = fixedText(v);
        const auto time = parseHostTime(text);
        if (!time) return invalidDatetime("time", text, number);
        scratch.resize(16);
        scratch.resize(isoTime(*time, scratch.data()));
        statement.bindText(number, scratch);
        return std::nullopt;
    }
    case 480: {
        if (v.length == 4) {
            float value;
            std::memcpy(&value, v.address, sizeof value);
            statement.bindReal(number, value);
        } else {
            double value;
            std::memcpy(&value, v.address, sizeof value);
            statement.bindReal(number, value);
        }
        return std::nullopt;
    }
    case 496: {
        if (v.length == 8) {
            int64_t value;
            std::memcpy(&value, v.address, sizeof value);
            statement.bindInteger(number, value);
        } else {
            int32_t value;
            std::memcpy(&value, v.address, sizeof value);
            statement.bindInteger(number, value);
        }
        return std::nullopt;
    }
    case 500: {
        int16_t value;
        std::memcpy(&value, v.address, sizeof value);
        statement.bindInteger(number, value);
        return std::nullopt;
    }
    default:
        return Failure{sqlcodes::invalidCall, "",
                       "input host variable " + std::to_string(number) + " has SQL type " +
                           std::to_string(v.sqlType) + ", which the run-time does not know"};
    }
}

}  // namespace vantor::runtime
