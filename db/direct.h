// Values straight between a row or a statement and a program's memory, for
// the common conversions, a whole row or parameter list in one call to the
// backend (Row::readDirect, Statement::bindDirect) instead of a call per
// value.  The caller (the run-time) chooses each column's or parameter's
// kind once for a set of host variables; whatever is not one of these kinds,
// or does not fit as it is, the caller converts the general way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "db/value_class.h"

namespace vantor::db {

// A column into memory: a signed integer of 8, 4 or 2 bytes from an integer
// column, a double from a real or an integer column, a text from a text
// column (NUL-terminated, or blank-padded to the variable's length).
enum class DirectRead : uint8_t { None, Int64, Int32, Int16, DoubleFromReal, DoubleFromInteger, TerminatedText,
                                  FixedText };

struct DirectColumn {
    DirectRead kind = DirectRead::None;
    uint32_t length = 0;           // texts: the variable's bytes
    void* address = nullptr;
    int16_t* indicator = nullptr;  // set to 0 when a value is stored; may be null
};

// Moves each column on by `elements` elements of its host array: its
// address by as many strides, its indicator (an array of shorts) by as
// many shorts.
inline void advanceColumns(DirectColumn* columns, const uint32_t* strides, size_t count, size_t elements = 1) {
    for (size_t i = 0; i < count; ++i) {
        columns[i].address = static_cast<char*>(columns[i].address) + size_t(strides[i]) * elements;
        if (columns[i].indicator != nullptr) columns[i].indicator += elements;
    }
}

// Where readDirectWith stores a column: at the column's own address and
// indicator, or (ElementAt) at element `element` of the column's host
// array, so that a loop over a block of rows moves no column until it
// ends (advanceColumns once, by the rows it read).
struct AtColumn {
    void* address(const DirectColumn& c, size_t) const { return c.address; }
    int16_t* indicator(const DirectColumn& c) const { return c.indicator; }
};
struct ElementAt {
    const uint32_t* strides;
    size_t element;
    void* address(const DirectColumn& c, size_t column) const {
        return static_cast<char*>(c.address) + size_t(strides[column]) * element;
    }
    int16_t* indicator(const DirectColumn& c) const { return c.indicator + element; }
};

// A parameter from memory: a signed integer of 8, 4, 2 or 1 bytes, an
// unsigned one of 4, 2 or 1, a double or a float, a text up to its NUL
// (never past `length` bytes).  A negative indicator binds NULL.
enum class DirectBind : uint8_t { None, Int64, Int32, Int16, Int8, UInt32, UInt16, UInt8, Double, Float,
                                  TerminatedText };

struct DirectParameter {
    DirectBind kind = DirectBind::None;
    uint32_t length = 0;
    const void* address = nullptr;
    const int16_t* indicator = nullptr;
};

// A column of a row read through the row's own calls (valueClass, integer,
// real, text): what readDirectWith takes from any backend's Row.
template <class Row>
struct ColumnThroughRow {
    const Row& row;
    int column;
    ValueClass valueClass() const { return row.valueClass(column); }
    int64_t integer() const { return row.integer(column); }
    double real() const { return row.real(column); }
    std::string_view text() const { return row.text(column); }
};

template <class Row>
struct ColumnsThroughRow {
    const Row& row;
    ColumnThroughRow<Row> at(int column) const { return {row, column}; }
};

// Whether a column's value is of class `wanted`: through the column's own
// holds() where it has one (SQLite's compares its type code at once), else
// through valueClass().
template <class Column>
__attribute__((always_inline)) inline auto holdsClass(const Column& value, ValueClass wanted, int)
    -> decltype(value.holds(wanted)) {
    return value.holds(wanted);
}
template <class Column>
__attribute__((always_inline)) inline bool holdsClass(const Column& value, ValueClass wanted, long) {
    return value.valueClass() == wanted;
}

// Stores columns first, first + 1, ... of a row as `columns[first]`, ...
// say, up to `count` of them, and stops at the first it cannot store so:
// kind None, a NULL, a value of another class than its kind reads (SQLite
// lets a column declared INTEGER hold 'abc', which the general conversion
// refuses rather than reading as 0), an integer beyond the variable's
// range, a text with no room.  Returns how many it stored; nothing of the
// one it stopped at is written.  `Reader::at(column)` gives a column of the
// current row (valueClass or holds, integer, real, text), so that each
// backend reads its values without a virtual call; `at` places them
// (AtColumn, ElementAt).
template <class Reader, class Place = AtColumn>
__attribute__((always_inline)) inline size_t readDirectWith(const Reader& row, const DirectColumn* columns, size_t first,
                                                            size_t count, Place at = {}) {
    const DirectColumn* c = columns + first;
    const DirectColumn* const end = c + count;
    int column = int(first);
    // Each kind on its own, so that a column costs one switch.
    for (; c != end; ++c, ++column) {
        const auto value = row.at(column);
        switch (c->kind) {
        case DirectRead::Int64: {
            if (!holdsClass(value, ValueClass::Integer, 0)) return size_t(column) - first;
            const int64_t number = value.integer();
            std::memcpy(at.address(*c, size_t(column)), &number, sizeof number);
            break;
        }
        case DirectRead::Int32: {
            if (!holdsClass(value, ValueClass::Integer, 0)) return size_t(column) - first;
            const int64_t number = value.integer();
            if (number < INT32_MIN || number > INT32_MAX) return size_t(column) - first;
            const int32_t narrow = int32_t(number);
            std::memcpy(at.address(*c, size_t(column)), &narrow, sizeof narrow);
            break;
        }
        case DirectRead::Int16: {
            if (!holdsClass(value, ValueClass::Integer, 0)) return size_t(column) - first;
            const int64_t number = value.integer();
            if (number < INT16_MIN || number > INT16_MAX) return size_t(column) - first;
            const int16_t narrow = int16_t(number);
            std::memcpy(at.address(*c, size_t(column)), &narrow, sizeof narrow);
            break;
        }
        case DirectRead::DoubleFromReal: {
            if (!holdsClass(value, ValueClass::Real, 0)) return size_t(column) - first;
            const double number = value.real();
            std::memcpy(at.address(*c, size_t(column)), &number, sizeof number);
            break;
        }
        case DirectRead::DoubleFromInteger: {
            if (!holdsClass(value, ValueClass::Integer, 0)) return size_t(column) - first;
            const double number = double(value.integer());
            std::memcpy(at.address(*c, size_t(column)), &number, sizeof number);
            break;
        }
        case DirectRead::TerminatedText: {
            if (!holdsClass(value, ValueClass::Text, 0)) return size_t(column) - first;
            const std::string_view text = value.text();
            if (text.size() >= c->length) return size_t(column) - first;
            char* data = static_cast<char*>(at.address(*c, size_t(column)));
            std::memcpy(data, text.data(), text.size());
            data[text.size()] = '\0';
            break;
        }
        case DirectRead::FixedText: {
            if (!holdsClass(value, ValueClass::Text, 0)) return size_t(column) - first;
            const std::string_view text = value.text();
            if (text.size() > c->length) return size_t(column) - first;
            char* data = static_cast<char*>(at.address(*c, size_t(column)));
            std::memcpy(data, text.data(), text.size());
            std::memset(data + text.size(), ' ', c->length - text.size());
            break;
        }
        case DirectRead::None: return size_t(column) - first;
        }
        if (c->indicator != nullptr) *at.indicator(*c) = 0;
    }
    return size_t(column) - first;
}

// Binds parameters first + 1, first + 2, ... (numbered from 1) from
// `parameters[first]`, ..., up to `count` of them, and stops at the first
// of kind None; returns how many it bound.  `Binder` binds one value
// (bindNull, bindInteger, bindReal, bindText).
template <class Binder>
__attribute__((always_inline)) inline size_t bindDirectWith(Binder& statement, const DirectParameter* parameters, size_t first, size_t count) {
    const DirectParameter* p = parameters + first;
    const DirectParameter* const end = p + count;
    int number = int(first) + 1;
    for (; p != end; ++p, ++number) {
        if (p->indicator != nullptr && *p->indicator < 0 && p->kind != DirectBind::None) {
            statement.bindNull(number);
            continue;
        }
        switch (p->kind) {
        case DirectBind::Int64: { int64_t v; std::memcpy(&v, p->address, 8); statement.bindInteger(number, v); break; }
        case DirectBind::Int32: { int32_t v; std::memcpy(&v, p->address, 4); statement.bindInteger(number, v); break; }
        case DirectBind::Int16: { int16_t v; std::memcpy(&v, p->address, 2); statement.bindInteger(number, v); break; }
        case DirectBind::Int8: { int8_t v; std::memcpy(&v, p->address, 1); statement.bindInteger(number, v); break; }
        case DirectBind::UInt32: { uint32_t v; std::memcpy(&v, p->address, 4); statement.bindInteger(number, v); break; }
        case DirectBind::UInt16: { uint16_t v; std::memcpy(&v, p->address, 2); statement.bindInteger(number, v); break; }
        case DirectBind::UInt8: { uint8_t v; std::memcpy(&v, p->address, 1); statement.bindInteger(number, v); break; }
        case DirectBind::Double: { double v; std::memcpy(&v, p->address, 8); statement.bindReal(number, v); break; }
        case DirectBind::Float: { float v; std::memcpy(&v, p->address, 4); statement.bindReal(number, v); break; }
        case DirectBind::TerminatedText: {
            const char* data = static_cast<const char*>(p->address);
            statement.bindText(number, std::string_view(data, strnlen(data, p->length)));
            break;
        }
        case DirectBind::None: return size_t(number - 1) - first;
        }
    }
    return size_t(number - 1) - first;
}

}  // namespace vantor::db
