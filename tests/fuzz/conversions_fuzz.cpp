// Fuzz harness: the run-time's value conversions, between host variables
// of every SQL type and length and database values of every kind, and the
// date, time and parameter-marker texts they rest on.  Host variables are
// heap blocks exactly as large as the storage a declaration gives them, so
// a conversion that writes or reads past its variable shows under
// AddressSanitizer.  Where the direct conversions of db/direct.h take a
// variable (the prepared path's), they must give what the general ones
// give, and write nothing where they decline.
//
// Input: a byte for the direction and the SQL type, two for the length, one
// for the indicator, one for the date format, one for the column's type
// class and nullness, eight for the column's integer and eight for its real
// value; the rest is the column's text and the host variable's bytes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "db/db.h"
#include "runtime/convert.h"
#include "runtime/datetime.h"
#include "runtime/dynamic_text.h"
#include "runtime/include/sqlaprep.h"

namespace {

using namespace vantor;

// One row of one column, as the fuzzer describes it.
class FuzzRow : public db::Row {
public:
    bool null = false;
    int64_t integerValue = 0;
    double realValue = 0;
    std::string_view textValue;

    int columnCount() const override { return 1; }
    bool isNull(int) const override { return null; }
    int64_t integer(int) const override { return integerValue; }
    double real(int) const override { return realValue; }
    std::string_view text(int) const override { return textValue; }
    db::ValueClass valueClass(int) const override { return null ? db::ValueClass::Null : kind; }

    db::ValueClass kind = db::ValueClass::Text;
};

// A statement that only takes bindings, and reads every byte of a text
// binding so that a view past its variable shows.
class BindingStatement : public db::Statement {
public:
    int columnCount() const override { return 0; }
    bool isNull(int) const override { return true; }
    int64_t integer(int) const override { return 0; }
    double real(int) const override { return 0; }
    std::string_view text(int) const override { return {}; }
    int parameterCount() const override { return 1; }
    db::ParameterInfo parameter(int) const override { return {}; }
    db::ColumnInfo column(int) const override { return {}; }
    bool isReadOnly() const override { return true; }
    void bindNull(int) override {}
    void bindInteger(int, int64_t value) override { sink += unsigned(value); }
    void bindReal(int, double value) override { sink += unsigned(std::isfinite(value)); }
    void bindText(int, std::string_view value) override {
        for (char c : value) sink += static_cast<unsigned char>(c);
    }
    db::Result<bool> step() override { return false; }
    void reset() override {}
    int64_t changes() const override { return 0; }

    unsigned sink = 0;
};

// A statement that writes down every bind, to compare the direct binds
// (db/direct.h) with bindInput's.
class RecordingStatement : public BindingStatement {
public:
    void bindNull(int number) override { log += "null " + std::to_string(number) + ";"; }
    void bindInteger(int number, int64_t value) override {
        log += "int " + std::to_string(number) + " " + std::to_string(value) + ";";
    }
    void bindReal(int number, double value) override {
        char bits[2 * sizeof value + 1];
        unsigned char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        for (size_t i = 0; i < sizeof value; ++i) std::snprintf(bits + 2 * i, 3, "%02x", bytes[i]);
        log += "real " + std::to_string(number) + " " + bits + ";";
    }
    void bindText(int number, std::string_view value) override {
        log += "text " + std::to_string(number) + " " + std::string(value) + ";";
    }

    std::string log;
};

const int16_t sqlTypes[] = {452, 460, 384, 388, 480, 496, 500, 0};

// The bytes a declaration gives a variable of this type and length: the
// characters themselves for the character types (a Boolean, 452 of length
// 1, is an int), the number's own size for the others.
std::size_t storageOf(int16_t sqlType, uint16_t length) {
    switch (sqlType) {
        case 452: return length == 1 ? sizeof(int32_t) : length;
        case 460: case 384: case 388: return length;
        case 480: return length == 4 ? sizeof(float) : sizeof(double);
        case 496: return length == 8 ? sizeof(int64_t) : sizeof(int32_t);
        case 500: return sizeof(int16_t);
        default: return sizeof(double);
    }
}

[[noreturn]] void broken(const char* what, int sqlType, unsigned length) {
    std::fprintf(stderr, "conversion broke its bounds: %s (type %d, length %u)\n", what, sqlType, length);
    std::abort();
}

// Where the direct bind takes a variable, it binds what bindInput binds.
void compareDirectBind(const runtime::DescribedVariable& variable, db::TypeClass parameterType) {
    const db::DirectParameter parameter{runtime::planInput(variable, parameterType), variable.length,
                                        variable.address, variable.indicator};
    RecordingStatement direct, general;
    if (direct.bindDirect(&parameter, 0, 1) == 0) {
        if (!direct.log.empty()) broken("a direct bind that bound and said it did not", variable.sqlType, variable.length);
        return;
    }
    std::string scratch;
    if (!runtime::bindInput(general, 1, variable, scratch, parameterType).ok() || direct.log != general.log)
        broken("a direct bind other than bindInput's", variable.sqlType, variable.length);
}

// Where the direct read stores a column, it stores what storeOutput stores;
// where it does not, it writes nothing.  The row's value may be of any
// class, whatever the column's type says, as SQLite allows; a NULL reads
// as zero, 0.0 and an empty text, as SQLite gives it.
void compareDirectRead(FuzzRow row, db::TypeClass type, const runtime::DescribedVariable& variable, std::size_t storage,
                       uint32_t dateFormat) {
    const db::DirectRead kind = runtime::planOutput(type, variable);
    if (kind == db::DirectRead::None) return;
    if (row.null) {
        row.integerValue = 0;
        row.realValue = 0;
        row.textValue = {};
    }
    std::unique_ptr<char[]> initial(new char[storage]), direct(new char[storage]), general(new char[storage]);
    std::memcpy(initial.get(), variable.address, storage);
    std::memcpy(direct.get(), initial.get(), storage);
    std::memcpy(general.get(), initial.get(), storage);
    const int16_t indicatorBefore = variable.indicator != nullptr ? *variable.indicator : 0;
    int16_t directIndicator = indicatorBefore, generalIndicator = indicatorBefore;
    const db::DirectColumn column{kind, variable.length, direct.get(),
                                  variable.indicator != nullptr ? &directIndicator : nullptr};
    if (row.readDirect(&column, 0, 1) == 0) {
        if (std::memcmp(direct.get(), initial.get(), storage) != 0 || directIndicator != indicatorBefore)
            broken("a direct read that wrote and said it did not", variable.sqlType, variable.length);
        return;
    }
    runtime::DescribedVariable other = variable;
    other.address = general.get();
    other.indicator = variable.indicator != nullptr ? &generalIndicator : nullptr;
    bool truncated = false;
    if (!runtime::storeOutput(row, 0, type, other, dateFormat, truncated).ok() || truncated ||
        std::memcmp(direct.get(), general.get(), storage) != 0 || directIndicator != generalIndicator)
        broken("a direct read other than storeOutput's", variable.sqlType, variable.length);
}

void convertValue(const uint8_t* data, std::string_view rest) {
    bool output = data[0] & 1;
    int16_t sqlType = sqlTypes[(data[0] >> 1) % 8];
    uint16_t length = uint16_t((data[1] | data[2] << 8) % 320);
    uint32_t dateFormat = data[4] % 7;

    std::size_t storage = storageOf(sqlType, length);
    std::unique_ptr<char[]> value(new char[storage]);
    for (std::size_t i = 0; i < storage; ++i) value[i] = rest.empty() ? 'x' : rest[i % rest.size()];
    int16_t indicatorValue = data[3] & 2 ? -1 : 0;

    // What the compiler would tell about the object: nothing (the C call),
    // or its size with the kind of its elements.
    static const int kinds[] = {VANTOR_HOST_UNKNOWN, VANTOR_HOST_CHAR,     VANTOR_HOST_BYTES,
                                VANTOR_HOST_SIGNED,  VANTOR_HOST_UNSIGNED, VANTOR_HOST_FLOATING,
                                VANTOR_HOST_OBJECT,  VANTOR_HOST_CHAR | VANTOR_HOST_POINTER};
    const int kind = kinds[(data[3] >> 2) % 8];
    const bool number = kind == VANTOR_HOST_SIGNED || kind == VANTOR_HOST_UNSIGNED || kind == VANTOR_HOST_FLOATING;
    const unsigned element = number ? unsigned(kind == VANTOR_HOST_FLOATING ? (storage >= 8 ? 8 : 4)
                                                                            : std::min<std::size_t>(storage, 8))
                                    : 0;
    if (number && (element == 3 || element == 5 || element == 6 || element == 7)) return;
    if (number && storage < element) return;
    runtime::DescribedVariable variable;
    runtime::describe(variable, sqlType, length, kind == VANTOR_HOST_UNKNOWN ? 0 : storage, kind | int(element) << 8);
    if (variable.form == runtime::HostForm::Unset || variable.misfit != runtime::Misfit::None) return;
    variable.address = value.get();
    variable.indicator = data[3] & 1 ? &indicatorValue : nullptr;

    if (!output) {
        BindingStatement statement;
        std::string scratch;
        (void)runtime::bindInput(statement, 1, variable, scratch);
        compareDirectBind(variable, static_cast<db::TypeClass>((data[5] & 0x7f) % 10));
        return;
    }
    FuzzRow row;
    row.null = data[5] & 0x80;
    std::memcpy(&row.integerValue, data + 6, 8);
    std::memcpy(&row.realValue, data + 14, 8);
    row.textValue = rest;
    row.kind = static_cast<db::ValueClass>(1 + (data[5] >> 3) % 5);
    auto type = static_cast<db::TypeClass>((data[5] & 0x7f) % 10);
    compareDirectRead(row, type, variable, storage, dateFormat);
    bool truncated = false;
    runtime::Status stored = runtime::storeOutput(row, 0, type, variable, dateFormat, truncated);
    if (stored.ok() && !row.null && variable.form == runtime::HostForm::Text && variable.length > 0 &&
        std::memchr(value.get(), '\0', variable.length) == nullptr)
        broken("a NUL-terminated text without its NUL", sqlType, length);
}

// Every parse whose result is then written in every format, into buffers of
// exactly the size the writers ask for.
void convertDatesAndTimes(std::string_view text) {
    std::unique_ptr<char[]> formatted(new char[32]);
    std::unique_ptr<char[]> isoDate(new char[11]);
    std::unique_ptr<char[]> isoTime(new char[9]);
    for (auto date : {runtime::parseDatabaseDate(text), runtime::parseHostDate(text)}) {
        if (!date) continue;
        for (uint32_t format = 0; format <= 5; ++format)
            if (runtime::formatDate(*date, format, formatted.get()) >= 32) broken("a date too long", 384, 32);
        if (runtime::isoDate(*date, isoDate.get()) >= 11) broken("an ISO date too long", 384, 11);
    }
    for (auto time : {runtime::parseDatabaseTime(text), runtime::parseHostTime(text)}) {
        if (!time) continue;
        for (uint32_t format = 0; format <= 5; ++format)
            if (runtime::formatTime(*time, format, formatted.get()) >= 32) broken("a time too long", 388, 32);
        if (runtime::isoTime(*time, isoTime.get()) >= 9) broken("an ISO time too long", 388, 9);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 22) return 0;
    std::string_view rest(reinterpret_cast<const char*>(data) + 22, size - 22);
    convertValue(data, rest);
    convertDatesAndTimes(rest);
    (void)runtime::markersNumbered(rest);
    (void)runtime::changesData(rest);
    return 0;
}
