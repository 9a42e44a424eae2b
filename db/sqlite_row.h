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

// A statement's current row for readDirectWith (db/direct.h): the handle
// and the offset of the first column the caller sees, held in registers
// while the row is read.
struct RowReader {
    sqlite3_stmt* statement;
    int offset;
    ValueClass valueClass(int column) const { return columnClass(statement, column + offset); }
    int64_t integer(int column) const { return columnInteger(statement, column + offset); }
    double real(int column) const { return columnReal(statement, column + offset); }
    std::string_view text(int column) const { return columnText(statement, column + offset); }
};

}  // namespace vantor::db::sqlite
