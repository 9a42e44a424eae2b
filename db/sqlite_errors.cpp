// Classification of SQLite failures.  SQLite reports most compile-time
// problems as a plain SQLITE_ERROR, so the kind comes from the message's
// words; constraint failures come from the extended result code.  The
// SQLSTATEs are the ones PostgreSQL gives for the same failure, so callers
// see one set whatever the backend.
#include "db/sqlite_errors.h"

#include <sqlite3.h>

namespace vantor::db::sqlite {

namespace {

// Maps a SQLite failure to an error kind and a SQLSTATE. classify() picks the route by primary
// code: constraints go by extended code, plain SQLITE_ERROR by searching the message, and other
// codes through a switch that sets only the state. lastError() feeds it what a connection reports
// now, and every route ends in layerError(), which also serves failures found outside SQLite.
struct MessagePattern {
    std::string_view words;
    ErrorKind kind;
    std::string_view sqlstate;
};

// Checked in order; the first pattern found anywhere in the message wins.
constexpr MessagePattern messagePatterns[] = {
    {"no such table", ErrorKind::UnknownTable, "42P01"},
    {"no such view", ErrorKind::UnknownTable, "42P01"},
    {"no such column", ErrorKind::UnknownColumn, "42703"},
    {"has no column named", ErrorKind::UnknownColumn, "42703"},
    {"syntax error", ErrorKind::Syntax, "42601"},
    {"incomplete input", ErrorKind::Syntax, "42601"},
    {"unrecognized token", ErrorKind::Syntax, "42601"},
    {"do not have the same number of result columns", ErrorKind::Syntax, "42601"},
    {"already exists", ErrorKind::Other, "42P07"},
    {"ambiguous column name", ErrorKind::Other, "42702"},
    {"no such function", ErrorKind::Other, "42883"},
    {"wrong number of arguments to function", ErrorKind::Other, "42883"},
    {"misuse of aggregate", ErrorKind::Other, "42803"},
    {"values were supplied", ErrorKind::Syntax, "42601"},
    {"cannot start a transaction within a transaction", ErrorKind::Other, "25001"},
};

// Needs the full extended code, since the primary code is the same for all of these. Constraint
// failures not listed get the general state of the class, 23000.
std::string_view constraintState(int extendedCode) {
    switch (extendedCode) {
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_ROWID:
        return "23505";
    case SQLITE_CONSTRAINT_NOTNULL:
        return "23502";
    case SQLITE_CONSTRAINT_FOREIGNKEY:
        return "23503";
    case SQLITE_CONSTRAINT_CHECK:
        return "23514";
    default:
        return "23000";
    }
}

}  // namespace

Error layerError(ErrorKind kind, std::string_view sqlstate, std::string message) {
    return Error{kind, std::string(sqlstate), std::move(message)};
}

Error classify(int extendedCode, std::string message) {
    // The low byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, or 8
    // * 256 + 19, and 2067 & 0xff gives 19, SQLITE_CONSTRAINT.
    const int primary = extendedCode & 0xff;
    if (primary == SQLITE_CONSTRAINT)
        return layerError(ErrorKind::Constraint, constraintState(extendedCode), std::move(message));
    if (primary == SQLITE_ERROR) {
        // "table t has no column named x" matches "has no column named" and becomes UnknownColumn
        // with 42703; a message that matches no pattern falls through to 42000.
        for (const auto& pattern : messagePatterns)
            if (message.find(pattern.words) != std::string::npos)
                return layerError(pattern.kind, pattern.sqlstate, std::move(message));
        return layerError(ErrorKind::Other, "42000", std::move(message));
    }
    // Stays in place for primary codes the switch does not list. The kind is Other for all of
    // them, so only the state tells a lock conflict from a full disk.
    std::string_view state = "HY000";
    switch (primary) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        state = "55P03";
        break;
    case SQLITE_READONLY:
        state = "25006";
        break;
    case SQLITE_MISMATCH:
        state = "42804";
        break;
    case SQLITE_TOOBIG:
        state = "54000";
        break;
    case SQLITE_FULL:
        state = "53100";
        break;
    case SQLITE_NOMEM:
        state = "53200";
        break;
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
        state = "58030";
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        state = "XX001";
        break;
    case SQLITE_INTERRUPT:
        state = "57014";
        break;
    // The same state that bindFailure() gives when a statement lacks the parameter.
    case SQLITE_RANGE:
        state = "07009";
        break;
    default:
        break;
    }
    return layerError(ErrorKind::Other, state, std::move(message));
}

// SQLite names no other kind of missing object in a way of its own ("no
// such index" is a plain error), and says "already exists" of every kind.
bool objectMissing(const Error& error) { return error.kind == ErrorKind::UnknownTable; }
bool objectExists(const Error& error) { return error.sqlstate == "42P07"; }

// Call it before anything else runs on the connection, since a later call may replace the code and
// message. The text is copied into the Error, so it outlives SQLite's own buffer.
Error lastError(sqlite3* handle) {
    return classify(sqlite3_extended_errcode(handle), sqlite3_errmsg(handle));
}

}  // namespace vantor::db::sqlite
