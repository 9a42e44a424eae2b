// Column reads on a SQLite statement's current row, shared by statements and
// cursors.  Inline and allocation-free: these run once per value fetched.
#pragma once

#include <cstdint>
#include <string_view>

#include <sqlite3.h>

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

}  // namespace vantor::db::sqlite
