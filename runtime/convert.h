// Conversions between host variables and database values, by the form
// each variable has (descriptor.h).
//
// Into the database (input variables): 452 fixed characters up to the
// first NUL, trailing blanks dropped; 460 up to the NUL, never past the
// variable's length; 384 and 388 parsed in any date format and sent in ISO
// form; numbers as the object's own type (an unsigned 64-bit value beyond
// a signed one's range is -304); bytes (unsigned char) as they are, the
// variable's length or as many as a positive indicator says.  A text bound
// to a parameter the database types as a number must be a number (22018).
// An indicator below 0 sends NULL.
//
// Out of the database (output variables): NULL sets the indicator to -1 and
// leaves the variable as it was (no indicator: -305); otherwise the
// indicator becomes 0, or the value's full length when the text was cut to
// fit (a truncation warning); a bytes variable's indicator is the value's
// length.  Numbers that do not fit the object's type give -304, never a
// wrapped value.  Each value is read by the class the database holds it in:
// a number into a character variable is written as its exact text
// (integers as digits, reals in the shortest form that reads back as the
// same double, decimals as the database writes them).  Dates and times (384,
// 388, and any character variable reading a DATE or TIME column) are
// written in the package's date format.
//
// A Boolean is an int that the declare section describes as one fixed
// character (452, length 1): such a variable is read and written as the
// whole int, 0 or 1 for numbers, so `if (flag)` works; a printable first
// byte is taken as a one-character text instead.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/db.h"
#include "runtime/descriptor.h"
#include "runtime/report.h"

namespace vantor::runtime {

// Binds a host variable's value to parameter `number`.  `scratch` keeps a
// converted text alive for the binding.
// `parameterType` is the parameter's type where the database tells it
// (Unknown on SQLite).
Status bindInput(db::Statement& statement, int number, const DescribedVariable& variable, std::string& scratch,
                 db::TypeClass parameterType = db::TypeClass::Unknown);

// How one output column is stored, chosen once for a section's column and
// its variable's type: the common cases go straight from the column to the
// variable, the whole row in one call to the database layer (db/direct.h);
// NULLs, cut texts, numbers out of range, dates and the rarer types take
// storeOutput.
db::DirectRead planOutput(db::TypeClass type, const DescribedVariable& variable);

// Likewise for an input variable bound to a parameter the database types
// as `parameterType`: the common cases in one call, the others through
// bindInput.
db::DirectBind planInput(const DescribedVariable& variable, db::TypeClass parameterType);

// Stores column `column` of the current row into a host variable.  `type` is
// the column's type as its statement describes it; `truncated` is set when a
// text was cut.
// Out of line wherever it is called: the direct paths are the common case.
__attribute__((noinline)) Status storeOutput(const db::Row& row, int column, db::TypeClass type,
                                             const DescribedVariable& variable, uint32_t dateFormat, bool& truncated);

}  // namespace vantor::runtime
