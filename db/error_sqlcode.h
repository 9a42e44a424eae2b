// The sqlcode a database-layer error is reported with, for the services
// and the run-time alike.  Each kind of error maps to one code; a lost
// connection whose COMMIT or ROLLBACK went out unanswered (SQLSTATE 08007)
// has a code of its own, as the program cannot know whether its work is
// there.
#pragma once

#include <cstdint>

#include "db/result.h"
#include "interface/code_table.h"

namespace vantor::db {

inline int32_t sqlcodeFor(const Error& error) {
    switch (error.kind) {
    case ErrorKind::Syntax: return sqlcodes::syntaxError;
    case ErrorKind::UnknownTable: return sqlcodes::unknownTable;
    case ErrorKind::UnknownColumn: return sqlcodes::unknownColumn;
    case ErrorKind::Constraint: return sqlcodes::constraintViolation;
    case ErrorKind::DatabaseMissing: return sqlcodes::databaseNotFound;
    case ErrorKind::ConnectionLost:
        return error.sqlstate == "08007" ? sqlcodes::outcomeUnknown : sqlcodes::connectionLost;
    case ErrorKind::Other: return sqlcodes::otherDatabaseError;
    }
    return sqlcodes::otherDatabaseError;
}

}  // namespace vantor::db
