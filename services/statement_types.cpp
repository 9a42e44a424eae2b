// Statement types and the reference count: the two facts about a statement
// that the session needs besides its parse.
#include "services/statement.h"

namespace vantor::services {

uint16_t statementType(const ParsedStatement& statement) {
    switch (statement.kind) {
    case StatementKind::BeginDeclareSection: return 10;
    case StatementKind::EndDeclareSection: return 11;
    case StatementKind::IncludeSqlca: return 20;
    case StatementKind::IncludeSqlda: return 21;
    case StatementKind::IncludeFile: return 22;
    case StatementKind::Whenever:
        return statement.condition == Condition::NotFound   ? 170
               : statement.condition == Condition::SqlError ? 180
                                                            : 190;
    case StatementKind::DeclareCursor: return 30;
    case StatementKind::Connect: return 40;
    case StatementKind::ConnectExclusive: return 41;
    case StatementKind::Disconnect: return 42;
    case StatementKind::Query: return 50;
    case StatementKind::Modify: return 51;
    case StatementKind::Definition: return 52;
    case StatementKind::Open: return 60;
    case StatementKind::Fetch: return 61;
    case StatementKind::Close: return 62;
    case StatementKind::Commit: return 70;
    case StatementKind::Rollback: return 71;
    case StatementKind::Prepare: return 80;
    case StatementKind::Execute: return 81;
    case StatementKind::ExecuteImmediate: return 82;
    }
    return 0;
}

std::size_t countReferences(std::string_view text) {
    std::size_t count = 0;
    bool inLiteral = false;
    // '' inside a literal closes and reopens it, which leaves the state as
    // it was: no special case needed.
    for (char c : text) {
        if (c == '\'') inLiteral = !inLiteral;
        else if (c == ':' && !inLiteral) ++count;
    }
    return count;
}

}  // namespace vantor::services
