// Statement types: the type sqlacmpl returns for each kind of parsed
// statement.
#include "services/statement.h"

#include "interface/codes.h"

namespace vantor::services {

// Picks the number with a single switch on the statement's kind, keeping no state and leaving the
// statement unchanged. For most kinds the kind alone decides, but WHENEVER also reads the
// condition and transaction modes read the session flag, so those fields must be filled in before
// the call. Some kinds share one number, so the result can't be turned back into a kind. A kind
// without a case here leaves the switch and yields 0.
uint16_t statementType(const ParsedStatement& statement) {
    switch (statement.kind) {
    case StatementKind::BeginDeclareSection: return statementBeginDeclareSection;
    case StatementKind::EndDeclareSection: return statementEndDeclareSection;
    case StatementKind::IncludeSqlca: return statementIncludeSqlca;
    case StatementKind::IncludeSqlda: return statementIncludeSqlda;
    case StatementKind::IncludeFile: return statementIncludeFile;
    case StatementKind::Whenever:
        // The last arm takes every condition other than NotFound and SqlError, so a condition
        // added later would be reported as a warning unless it gets its own test here.
        return statement.condition == Condition::NotFound   ? statementWheneverNotFound
               : statement.condition == Condition::SqlError ? statementWheneverSqlError
                                                            : statementWheneverSqlWarning;
    // Declaring a statement name gives the same type as declaring a cursor; a caller that must
    // tell them apart has to look at the kind.
    case StatementKind::DeclareCursor:
    case StatementKind::DeclareStatement: return statementDeclareCursor;
    case StatementKind::Connect: return statementConnect;
    case StatementKind::ConnectExclusive: return statementConnectExclusive;
    // All four forms of DISCONNECT share one type, whichever connections they name.
    case StatementKind::Disconnect:
    case StatementKind::DisconnectNamed:
    case StatementKind::DisconnectDefault:
    case StatementKind::DisconnectAll: return statementDisconnect;
    case StatementKind::SetConnection: return statementSetConnection;
    case StatementKind::Query: return statementQuery;
    case StatementKind::Modify: return statementModify;
    case StatementKind::Definition: return statementDefinition;
    case StatementKind::Open: return statementOpen;
    case StatementKind::Fetch: return statementFetch;
    case StatementKind::Close: return statementClose;
    case StatementKind::Commit: return statementCommit;
    case StatementKind::Rollback: return statementRollback;
    case StatementKind::Prepare: return statementPrepare;
    case StatementKind::Execute: return statementExecute;
    case StatementKind::ExecuteImmediate: return statementExecuteImmediate;
    case StatementKind::Describe: return statementDescribe;
    case StatementKind::Deallocate:
    case StatementKind::DeallocateAll: return statementDeallocate;
    case StatementKind::SqlDescriptor: return statementSqlDescriptor;
    case StatementKind::Positioned: return statementPositioned;
    case StatementKind::Savepoint: return statementSavepoint;
    case StatementKind::ReleaseSavepoint: return statementReleaseSavepoint;
    case StatementKind::RollbackToSavepoint: return statementRollbackToSavepoint;
    case StatementKind::Call: return statementCall;
    case StatementKind::Setting: return statementSetting;
    case StatementKind::Show: return statementShow;
    case StatementKind::TransactionModes:
        // One kind covers two statements: with sessionModes set the type is that of SET SESSION
        // CHARACTERISTICS, otherwise that of SET TRANSACTION.
        return statement.sessionModes ? statementSetSessionCharacteristics : statementSetTransaction;
    case StatementKind::PrepareTransaction: return statementPrepareTransaction;
    case StatementKind::CommitPrepared: return statementCommitPrepared;
    case StatementKind::RollbackPrepared: return statementRollbackPrepared;
    case StatementKind::CopyOut: return statementCopyToOutput;
    }
    return 0;
}

}  // namespace vantor::services
