// The work of the statements that only a database server's sessions have:
// the transaction modes of SET TRANSACTION and SET SESSION CHARACTERISTICS,
// PostgreSQL's two-phase commit, and COPY ... TO STDOUT, the one statement
// whose work is printing: the rows go to the program's standard output as
// the server sends them.
#include <cstdio>

#include "interface/code_table.h"
#include "runtime/call.h"

namespace vantor::runtime {

Status setTransactionModes(Call& call) {
    const db::Section& section = *call.entry.section;
    // The services list the modes as "ISOLATION LEVEL SERIALIZABLE, READ
    // ONLY, NOT DEFERRABLE", each at most once.
    db::TransactionModes modes;
    const std::string& text = section.sql;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find(", ", start);
        if (end == std::string::npos) end = text.size();
        const std::string mode = text.substr(start, end - start);
        start = end + 2;
        if (mode == "ISOLATION LEVEL SERIALIZABLE") modes.isolation = db::Isolation::Serializable;
        else if (mode == "ISOLATION LEVEL REPEATABLE READ") modes.isolation = db::Isolation::RepeatableRead;
        else if (mode == "ISOLATION LEVEL READ COMMITTED") modes.isolation = db::Isolation::ReadCommitted;
        else if (mode == "ISOLATION LEVEL READ UNCOMMITTED") modes.isolation = db::Isolation::ReadUncommitted;
        else if (mode == "READ ONLY") modes.readOnly = true;
        else if (mode == "READ WRITE") modes.readOnly = false;
        else if (mode == "DEFERRABLE") modes.deferrable = true;
        else if (mode == "NOT DEFERRABLE") modes.deferrable = false;
        else return invalid(call.where() + " holds the transaction mode \"" + mode + "\", which the run-time does not know");
    }
    call.session.setTransactionModes(modes, section.cursorName == "SESSION");
    return {};
}

Status prepareTransaction(Call& call, Success&) {
    // The transaction begins with the program's first statement after a
    // COMMIT or ROLLBACK, so this one prepares an empty one when it is
    // that first statement.
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    return call.session.prepareTransaction(call.entry.section->cursorName);
}

Status commitPrepared(Call& call, Success&) { return call.session.finishPrepared(call.entry.section->cursorName, true); }

Status rollbackPrepared(Call& call, Success&) {
    return call.session.finishPrepared(call.entry.section->cursorName, false);
}

Status copyToOutput(Call& call, Success& success) {
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    // Through stdio, so that the rows stand in order among what the
    // program itself prints; flushed at the end, as a statement is done.
    auto copied = call.session.connection().copyToOutput(call.entry.section->sql, [](std::string_view data) {
        return std::fwrite(data.data(), 1, data.size(), stdout) == data.size();
    });
    const bool flushed = std::fflush(stdout) == 0;
    if (!copied) {
        Failure failure = failureFrom(copied.error(), call.where());
        if (copied.error().sqlstate == "58030") failure.message += ": the program's standard output took no more";
        return failure;
    }
    if (!flushed)
        return Failure{sqlcodes::fileError, "58030", call.where() + ": the program's standard output took no more"};
    success.rows = *copied;
    return {};
}

}  // namespace vantor::runtime
