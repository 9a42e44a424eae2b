// Turns SQLite's result codes and messages into the layer's Error values,
// with the SQLSTATE both backends give for the same kind of failure.
#pragma once

#include <string>
#include <string_view>

#include "db/result.h"

struct sqlite3;

namespace vantor::db::sqlite {

// The error an extended result code and SQLite's own message stand for.
Error classify(int extendedCode, std::string message);

// The error the connection reports now (its extended code and message).
Error lastError(sqlite3* handle);

// Whether an error says that an object a statement names does not exist,
// or that one it creates exists already (Connection::saysObjectMissing,
// saysObjectExists).
bool objectMissing(const Error& error);
bool objectExists(const Error& error);

// A failure the layer itself detects (misuse, cursor state, ...).
Error layerError(ErrorKind kind, std::string_view sqlstate, std::string message);

}  // namespace vantor::db::sqlite
