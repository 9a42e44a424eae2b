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
    // cannot connect now) all mean the connection is gone.
    if (sqlstate.compare(0, 2, "08") == 0 || sqlstate == "57P01" || sqlstate == "57P02" || sqlstate == "57P03")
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
    // libpq reports a broken connection without a SQLSTATE of its own.
    if (conn == nullptr || PQstatus(conn) == CONNECTION_BAD) {
        return connectionLost(message.empty() ? "the connection to the server was lost" : message);
    }
    std::string sqlstate = state ? state : "58000";
    ErrorKind kind = kindOf(sqlstate);
    if (kind == ErrorKind::ConnectionLost) sqlstate = "08006";
    return makeError(kind, sqlstate, message);
}

}  // namespace vantor::db::pg
