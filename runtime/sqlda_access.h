// SQLDAs that programs hand over with `:da`: reading the variables one
// describes (USING DESCRIPTOR), and filling one with a statement's columns
// (DESCRIBE).
#pragma once

#include <optional>
#include <string>

#include "db/db.h"
#include "runtime/descriptor.h"
#include "runtime/report.h"

struct sqlda;

namespace vantor::runtime {

// The SQLDA a reference names.  The generated code passes the address of
// the name, so a `struct sqlda *da` arrives as the pointer's address and an
// SQLDA declared as a whole record as its own address; the record's
// identifier tells the two apart.  Null when the pointer is null.
struct sqlda* sqldaAt(const DescribedVariable& reference);

// Fills `into` with the variables of the SQLDA a reference names (entries
// 0 to sqld - 1), stamped with `version`.  `where` names the statement in
// messages.
Status readSqlda(const DescribedVariable& reference, Descriptor& into, uint64_t version, const std::string& where);

// Writes a prepared statement's columns into the SQLDA: sqld the number of
// columns, and when sqln is large enough each entry's type (odd when the
// column may be NULL), length and name.  A too-small SQLDA gets sqld and
// nothing else, with the warning 236.
Status describeInto(const DescribedVariable& reference, db::Statement& statement, Success& success,
                    const std::string& where);

// The host type and length DESCRIBE gives a column of `type` whose
// declared type is `declared`.
struct DescribedType {
    int sqlType;
    int length;
};
DescribedType describedType(db::TypeClass type, std::string_view declared);

}  // namespace vantor::runtime
