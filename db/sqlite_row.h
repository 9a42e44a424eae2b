// Column reads on a SQLite statement's current row, shared by statements and
// cursors.  Inline and allocation-free: these run once per value fetched.
#pragma once

#include <cstdint>
#include <string_view>

#include <sqlite3.h>

#include "db/db.h"

namespace vantor::db::sqlite {

inline bool columnIsNull(sqlite3_stmt* statement, int column) {
    return sqlite3_column_type(statement, column) == SQLITE_NULL;
}

inline int64_t columnInteger(sqlite3_stmt* statement, int column) {
    return sqlite3_column_int64(statement, column);
}

inline double columnReal(sqlite3_stmt* statement, int column) { return sqlite3_column_double(statement, column); }

inline std::string_view columnText(sqlite3_stmt* statement, int column) {
    // The text pointer first: sqlite3_column_bytes then measures that text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    if (text == nullptr) return {};
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

inline ValueClass columnClass(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return ValueClass::Null;
    case SQLITE_INTEGER: return ValueClass::Integer;
    case SQLITE_FLOAT: return ValueClass::Real;
    case SQLITE_BLOB: return ValueClass::Blob;
    default: return ValueClass::Text;
    }
}

inline std::string_view columnBytes(sqlite3_stmt* statement, int column) {
    if (sqlite3_column_type(statement, column) != SQLITE_BLOB) return columnText(statement, column);
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(statement, column));
    if (bytes == nullptr) return {};
    return {bytes, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

// A column of a statement's current row for readDirectWith: its value
// taken once, then read with the value calls, which skip the statement and
// column checks every sqlite3_column_* call repeats.  The value is
// unprotected (SQLite's mutexes are off on the run-time's connections, and
// a connection is reached by one thread at a time) and valid until the
// statement moves, as the column calls' results are.
struct RowValue {
    sqlite3_value* value;
    ValueClass valueClass() const {
        switch (sqlite3_value_type(value)) {
        case SQLITE_NULL: return ValueClass::Null;
        case SQLITE_INTEGER: return ValueClass::Integer;
        case SQLITE_FLOAT: return ValueClass::Real;
        case SQLITE_BLOB: return ValueClass::Blob;
        default: return ValueClass::Text;
        }
    }
    // Whether the value is of `wanted` class (Integer, Real or Text, the
    // classes the direct reads take): one compare of SQLite's own code,
    // where valueClass() would map every code first.
    bool holds(ValueClass wanted) const {
        const int type = sqlite3_value_type(value);
        switch (wanted) {
        case ValueClass::Integer: return type == SQLITE_INTEGER;
        case ValueClass::Real: return type == SQLITE_FLOAT;
        case ValueClass::Text: return type == SQLITE_TEXT;
        default: return valueClass() == wanted;
        }
    }
    int64_t integer() const { return sqlite3_value_int64(value); }
    double real() const { return sqlite3_value_double(value); }
    std::string_view text() const {
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
        if (text == nullptr) return {};
        return {text, static_cast<size_t>(sqlite3_value_bytes(value))};
    }
};

// A statement's current row: the handle and the offset of the first column
// the caller sees, held in registers while the row is read.  It answers
// the Row reads of statements and cursors (db/row_reads.h), and at() gives
// readDirectWith (db/direct.h) its columns.
struct RowReader {
    sqlite3_stmt* statement;
    int offset;
    RowValue at(int column) const { return {sqlite3_column_value(statement, column + offset)}; }
    bool isNull(int column) const { return columnIsNull(statement, column + offset); }
    int64_t integer(int column) const { return columnInteger(statement, column + offset); }
    double real(int column) const { return columnReal(statement, column + offset); }
    std::string_view text(int column) const { return columnText(statement, column + offset); }
    ValueClass valueClass(int column) const { return columnClass(statement, column + offset); }
    std::string_view bytes(int column) const { return columnBytes(statement, column + offset); }
    __attribute__((always_inline)) size_t readDirect(const DirectColumn* columns, size_t first, size_t count) const {
        return readDirectWith(*this, columns, first, count);
    }
};

}  // namespace vantor::db::sqlite
