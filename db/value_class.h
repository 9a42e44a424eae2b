// The class of a value on a row, shared by the database layer's interface
// (db/db.h) and its direct conversions (db/direct.h).
#pragma once

#include <cstdint>

namespace vantor::db {

// The class a value is held in on the current row: what SQLite stores
// (which need not be the column's declared type), or what the server's type
// of the column is.  Decimal is an exact number that only its text holds
// (PostgreSQL's numeric).
enum class ValueClass : uint8_t { Null, Integer, Real, Decimal, Text, Blob };

}  // namespace vantor::db
