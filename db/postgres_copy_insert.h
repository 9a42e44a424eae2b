// An array INSERT that PostgreSQL runs as COPY FROM STDIN of the elements:
// which statements may (the plain form, on a table where COPY stores the
// same rows as the INSERTs would and names a failing row by its line),
// and which element a failed COPY names.  Private to db/.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/postgres_internal.h"

namespace vantor::db::pg {

// `INSERT INTO table [(columns)] VALUES ($a, $b, ...)` and nothing else:
// each value one parameter marker, no expression, no DEFAULT, no second
// row, no ON CONFLICT or RETURNING.
struct PlainInsert {
    std::string table;                 // as written (quotes, schema)
    std::vector<std::string> columns;  // folded as the server folds them; empty when none are written
    std::vector<int> parameters;       // each value's parameter number
};
std::optional<PlainInsert> plainInsertOf(std::string_view sql);

// The COPY that stores the same rows as the INSERT, when the table lets
// it: a plain table without insert rules, without row security, with no
// trigger on insert but BEFORE ... FOR EACH ROW ones (a statement trigger
// would fire once instead of once per element; the checks that run after
// the rows, foreign keys and deferrable constraints among them, fail
// without naming a row); each value's column one that reads the
// parameter's text as the INSERT's cast would store the parameter, and
// neither generated nor an identity GENERATED ALWAYS.
struct CopyInsert {
    std::string sql;                // COPY table (columns) FROM STDIN
    std::string relation;           // the table's name as COPY's messages write it
    std::vector<int> parameters;    // each field's parameter number
    // Per field: a numeric parameter read into a floating column, whose
    // text COPY takes only as numericAsFloat passes it.
    std::vector<bool> throughNumeric;
    // No trigger fires on the table's inserts: once the COPY succeeded,
    // the catalog's answer may serve the next statement.
    bool keepable = false;
};
// Asks the catalog; nullopt when the statement must run as INSERTs (also
// when the question cannot be answered).
std::optional<CopyInsert> copyInsertFor(PgSession& session, const PlainInsert& insert, const Oid* types,
                                        int parameterCount);

// The text of a numeric parameter as COPY must give it to a floating
// column for the INSERT's value (the cast goes through the numeric, which
// has no negative zero): a decimal number, the sign of a zero left out;
// NaN and the infinities as they are.  False for any other text, which
// the INSERTs must read as their cast does.
bool numericAsFloat(std::string_view text, std::string_view& out);

// The element (counted from 0) whose line a failed COPY's context names;
// 0 when it names none (a failure of the COPY as a whole, which the first
// INSERT would have met).
size_t copyFailedElement(const std::string& context, const std::string& relation, size_t rows);

}  // namespace vantor::db::pg
