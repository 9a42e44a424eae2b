// Server errors as the layer's errors: the SQLSTATE the server sends decides
// the kind, and both SQLSTATE and message are kept so callers can show the
// server's own words.
#include <string>

#include "db/postgres_internal.h"

namespace vantor::db::pg {

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    return text;
}

ErrorKind kindOf(const std::string& sqlstate) {
    if (sqlstate == "42601") return ErrorKind::Syntax;
    if (sqlstate == "42P01") return ErrorKind::UnknownTable;
    if (sqlstate == "42703") return ErrorKind::UnknownColumn;
    if (sqlstate.compare(0, 2, "23") == 0) return ErrorKind::Constraint;
    if (sqlstate == "3D000") return ErrorKind::DatabaseMissing;
    // Class 08 and the shutdown codes (admin shutdown, crash shutdown,
    // cannot connect now, database dropped, idle session timeout) all mean
    // the connection is gone.
    if (sqlstate.compare(0, 2, "08") == 0 || (sqlstate.compare(0, 4, "57P0") == 0 && sqlstate != "57P00"))
        return ErrorKind::ConnectionLost;
    return ErrorKind::Other;
}

}  // namespace

Error makeError(ErrorKind kind, std::string sqlstate, std::string message) {
    Error error;
    error.kind = kind;
    error.sqlstate = std::move(sqlstate);
    error.message = trimmed(std::move(message));
    return error;
}

Error connectionLost(std::string message) {
    return makeError(ErrorKind::ConnectionLost, "08006", std::move(message));
}

Error errorFrom(const PGresult* result, PGconn* conn) {
    std::string message;
    const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    if (primary != nullptr) {
        message = primary;
    } else if (result != nullptr && *PQresultErrorMessage(result)) {
        message = PQresultErrorMessage(result);
    } else if (conn != nullptr) {
        message = PQerrorMessage(conn);
    }
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    std::string sqlstate = state ? state : "58000";
    ErrorKind kind = kindOf(sqlstate);
    // libpq reports a broken connection without a SQLSTATE of its own.
    // The reason fits the start of the message: the server's SQLSTATE
    // when it gave one, and the first line only, without the lines of
    // guesses the client library adds.
    if (conn == nullptr || PQstatus(conn) == CONNECTION_BAD || kind == ErrorKind::ConnectionLost) {
        message = message.substr(0, message.find('\n'));
        if (message.empty()) message = "the connection to the server was lost";
        if (state != nullptr) message = sqlstate + " " + message;
        return connectionLost(std::move(message));
    }
    return makeError(kind, sqlstate, message);
}

// 42P01 (a table or view) comes as UnknownTable; 42704 is every other
// kind of object, 42P07 and 42710 the two kinds of "exists already".
bool objectMissing(const Error& error) {
    return error.kind == ErrorKind::UnknownTable || error.sqlstate == "42704";
}
bool objectExists(const Error& error) { return error.sqlstate == "42P07" || error.sqlstate == "42710"; }

Error withPrepareHint(Error error) {
    if ((error.sqlstate == "26000" || error.sqlstate == "42P05") && error.message.find("vantor_") != std::string::npos)
        error.message += " (a pooler that moves sessions between server connections loses named statements: set " +
                         std::string(prepareSetting) + "=unnamed in the connection URI)";
    return error;
}

}  // namespace vantor::db::pg
