// The checker: one section against a database.  The services run it on
// every statement they compile; the bind tool runs it when it creates a
// package from a bind file and when it re-checks stored packages against
// today's schema.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/db.h"
#include "db/package.h"
#include "services/failure.h"
#include "services/statement.h"

namespace vantor::services {

// What the database said of a statement text when it prepared it: its
// parameters, its result columns and whether it only reads.  A program
// repeats its texts (the same INSERT in many places), and the services keep
// the shapes so that each text is prepared once; the host variables of
// every use are still compared with the shape.  Any DDL section empties
// the store, as it may change what every text means, and so does a change
// of connection (the schema copy taking over).  The store holds at most
// `capacity` shapes and is emptied when it is full: a program whose texts
// are nearly all its own (a constant in each) would otherwise keep a shape
// for every statement until its end, the largest share of its memory,
// while a program's recurring texts are few and are found again at once.
class StatementShapes {
public:
    struct Shape {
        int parameterCount = 0;
        std::vector<db::ParameterInfo> parameters;
        std::vector<db::ColumnInfo> columns;
        bool readOnly = true;
    };
    // The shape of `sql` prepared with `types` on `connection`, or null.
    const Shape* find(const db::Connection& connection, const std::string& sql,
                      const std::vector<db::TypeClass>& types);
    void keep(const db::Connection& connection, const std::string& sql, const std::vector<db::TypeClass>& types,
              Shape shape);
    // The columns of `table` that `connection` keeps inexactly
    // (db::Connection::inexactNumericColumns), asked once per table and
    // kept by the same rules as the shapes; null when the catalog cannot
    // tell.
    const std::vector<db::InexactColumn>* inexactColumns(db::Connection& connection, const std::string& table);
    void clear() {
        shapes_.clear();
        inexact_.clear();
    }
    static constexpr std::size_t capacity = 1024;

private:
    static std::string key(const std::string& sql, const std::vector<db::TypeClass>& types);
    void useConnection(const db::Connection& connection);
    const db::Connection* connection_ = nullptr;
    std::unordered_map<std::string, Shape> shapes_;
    std::unordered_map<std::string, std::vector<db::InexactColumn>> inexact_;
};

struct CheckOptions {
    // Run DDL sections, so later sections are checked against the tables
    // they create.  The caller owns the transaction that undoes them.
    bool runDefinitions = true;
    // Where shapes of texts prepared before are kept; none: every section
    // is prepared.
    StatementShapes* shapes = nullptr;
};

// Prepares the section's SQL and compares the statement with the section:
// its parameters with the inputs, its result columns with the outputs (how
// many, and whether each host type can hold the column's type).  Runs a
// DDL section when asked.  Sets readOnly.  `columns`, when given, receives
// the result columns (a cursor's, for its FETCH statements).  Dynamic and
// Immediate sections have no SQL until run time and always pass.
Status checkSection(db::Connection& connection, db::Section& section, const CheckOptions& options = {},
                    std::vector<db::ColumnInfo>* columns = nullptr);

// Compares host variables read from a result (a SELECT INTO list, a FETCH)
// with its columns.
Status checkOutputs(const std::vector<db::HostVariable>& outputs, const std::vector<db::ColumnInfo>& columns);

// The rules a host variable itself must meet for its role: it is declared,
// an indicator is a short, a statement text is a character array.
Status checkHostVariable(const db::HostVariable& variable, RefRole role);
// A host variable that holds a connection's name, a CONNECT's alias or a
// statement's name (`holds`, for the message): declared, and a character
// variable with room for more than the empty string.
Status checkConnectionVariable(const db::HostVariable& variable,
                               std::string_view holds = "a connection name or a database alias");

// The section of a parsed statement whose references name `references`,
// in text order.  Inputs and outputs follow the roles; the kind follows the
// statement (Query, Modify, Definition, Cursor, Dynamic or Immediate).
db::Section makeSection(const ParsedStatement& statement, std::string_view text,
                        const std::vector<db::HostVariable>& references);

// One embedded statement that stands alone (static SQL, DDL, a cursor's
// DECLARE), as the precompiler hands it over, with the host variables its
// references name in text order: parsed, made into a section and checked.
Outcome<db::Section> checkStatement(db::Connection& connection, std::string_view text,
                                    const std::vector<db::HostVariable>& references, uint32_t sourceLine,
                                    const CheckOptions& options = {});

// A reference where the statement takes an SQLDA: a name no declare
// section declared (a `struct sqlda *` declared outside them).
Status checkSqldaReference(const db::HostVariable& variable);

// The failure for an error the database reported.
Failure databaseFailure(const db::Error& error);

}  // namespace vantor::services
