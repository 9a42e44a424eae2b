// The handlers of the statements that a database server's sessions have
// and SQLite has not: session settings (SET, RESET, SHOW, SET TRANSACTION,
// SET SESSION CHARACTERISTICS), two-phase commit and COPY to the program's
// output.  Each asks the connection first whether the database has the
// statement at all, and is refused with its reason where it has not.
#include <string>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "services/checker.h"
#include "services/session.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// The statement's leading words, for the refusal that says whose it is.
std::string statementWords(const ParsedStatement& statement) {
    switch (statement.kind) {
    case StatementKind::Show: return "SHOW";
    case StatementKind::TransactionModes:
        return statement.sessionModes ? "SET SESSION CHARACTERISTICS" : "SET TRANSACTION";
    case StatementKind::PrepareTransaction: return "PREPARE TRANSACTION";
    case StatementKind::CommitPrepared: return "COMMIT PREPARED";
    case StatementKind::RollbackPrepared: return "ROLLBACK PREPARED";
    case StatementKind::CopyOut: return "COPY";
    default: return statement.sql.rfind("RESET", 0) == 0 ? "RESET" : "SET";
    }
}

Failure notHere(const ParsedStatement& statement, const std::string& why) {
    return fail(codes::unsupportedStatement, statementWords(statement) + " is PostgreSQL's: " + why);
}

}  // namespace

// SET and RESET: tried on the database and undone, so that a name it does
// not know (42704) or a value it refuses is refused here with its words.
// A value in a host variable is bound to the statement the database makes
// for it; the name alone is tried then, with DEFAULT.
Status Session::compileSetting(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (std::string why = connection_->whyNoSessionSettings(); !why.empty()) return notHere(statement, why);
    if (statement.valueFromVariable)
        c.section.sql = connection_->settingFromParameter(statement.setting, statement.local);
    if (db::Status tried = checking().trySetting(statement.checkSql); !tried) return databaseFailure(tried.error());
    if (Status status = checkSection(checking(), c.section, checkOptions()); !status.ok()) return status.error();
    // It changes the session: a failure after it must not undo it.
    c.section.readOnly = false;
    addCall(c, callExecute, false);
    return placeSection(c);
}

// SHOW name INTO :v: the setting's one row, read as SELECT INTO reads it.
// A setting of the program's own (a dotted name) exists only once the
// program has set it, so its one text column is taken on trust.
Status Session::compileShow(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (std::string why = connection_->whyNoSessionSettings(); !why.empty()) return notHere(statement, why);
    if (statement.customSetting) {
        db::ColumnInfo value;
        value.name = statement.setting;
        value.declaredType = "text";
        value.type = db::TypeClass::Text;
        if (Status status = checkOutputs(c.section.outputs, {value}); !status.ok()) return status.error();
    } else if (Status status = checkSection(checking(), c.section, checkOptions()); !status.ok()) {
        return status.error();
    }
    addCall(c, callExecute, false);
    return placeSection(c);
}

// SET TRANSACTION and SET SESSION CHARACTERISTICS AS TRANSACTION: the
// run-time keeps the modes and begins transactions with them.
Status Session::compileTransactionModes(Compilation& c) {
    if (std::string why = connection_->whyNoSessionSettings(); !why.empty()) return notHere(c.statement, why);
    addCall(c, callExecute, false);
    return placeSection(c);
}

// PREPARE TRANSACTION, COMMIT PREPARED and ROLLBACK PREPARED: a call type
// each, the identifier in the section.
Status Session::compileTwoPhase(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (std::string why = connection_->whyNoTwoPhaseCommit(); !why.empty()) return notHere(statement, why);
    const uint32_t callType = statement.kind == StatementKind::PrepareTransaction ? callPrepareTransaction
                              : statement.kind == StatementKind::CommitPrepared   ? callCommitPrepared
                                                                                  : callRollbackPrepared;
    c.section.readOnly = false;
    addCall(c, callType, false);
    return placeSection(c);
}

// COPY ... TO STDOUT: what it copies is prepared as the query it is (the
// table's columns, or the query in parentheses); the options are the
// server's to judge when it runs.
Status Session::compileCopy(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (std::string why = connection_->whyNoCopy(); !why.empty()) return notHere(statement, why);
    auto prepared = checking().prepare(statement.checkSql);
    if (!prepared) return databaseFailure(prepared.error());
    if ((*prepared)->columnCount() == 0)
        return fail(codes::unsupportedStatement, "COPY copies rows, and its query returns none: add RETURNING");
    c.section.readOnly = (*prepared)->isReadOnly();
    addCall(c, callCopyToOutput, false);
    return placeSection(c);
}

}  // namespace vantor::services
