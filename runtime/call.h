// One sqlacall's work on a section: what the call found (Call), the steps
// of a statement's work that statements, cursors, dynamic statements and
// the prepared path share (runtime/statements.cpp), and the work of each
// call type that runs on a section, as the call table (runtime/dispatch.cpp)
// names it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "interface/code_table.h"
#include "runtime/state.h"

namespace vantor::runtime {

inline Failure invalid(std::string message) { return {sqlcodes::invalidCall, "", std::move(message)}; }

// Resets a statement when the call is done with it, so that it holds no
// lock and is ready for the next run.
struct ResetAfter {
    db::Statement* statement;
    ~ResetAfter() {
        if (statement != nullptr) statement->reset();
    }
};

// Everything one sqlacall works with, found once at its start.
struct Call {
    RuntimeState& state;
    ConnectionState& session;
    Program& program;
    ProgramBinding& binding;
    SectionEntry& entry;
    Descriptor* input;
    Descriptor* output;
    unsigned callType = 0;
    // The section the call named: `entry`'s own, except for a FETCH with a
    // literal n, whose section works on its cursor's entry.
    const db::Section* calledSection = nullptr;
    // OPEN of a cursor declared FOR :name: the name the variable held.
    const std::string* statementName = nullptr;

    // The statement as the program wrote it, for a message: its line and
    // section, or what ran on a prepared statement (runtime/call_names.cpp).
    __attribute__((noinline, cold)) std::string where() const;
    uint32_t dateFormat() const { return binding.package.options.dateFormat; }
};

// --- Names for messages (runtime/call_names.cpp), built only when a
// failure or a warning is reported.

// A section's statement as Call::where() names it, for a call type.
std::string statementWhere(const db::Section& section, unsigned callType);
// The failure of the call's input (or output) variable `index`, of one
// element of a host array when `element` is not negative: named by the
// variable as the program wrote it.
__attribute__((cold)) Failure variableFailure(const Call& call, bool input, size_t index, Failure failure,
                                              int64_t element = -1);
// A value cut to fit output variable `index`: the warning says which, the
// first time in the call.
__attribute__((noinline, cold)) void noteTruncation(const Call& call, size_t index, int64_t element,
                                                    Success& success);
// " (INTO a, b)": the section's output variables, for a message; empty
// when the package knows none.
std::string intoList(const Call& call);

// The work of a call type on its section (a row of the call table).
using SectionWork = Status (*)(Call& call, Success& success);

// --- The steps of a statement's work (runtime/statements.cpp).

// Prepares `sql` as the entry's statement, closing a cursor over the one
// it replaces.  `inputs` are the section's input variables where the
// package knows them (not for a dynamic statement's text); `hidden` leading
// columns are the database's own (a row's identity), not the program's.
Status prepare(Call& call, const std::string& sql, const std::vector<db::HostVariable>& inputs = {}, int hidden = 0);
// The section's own statement, prepared on its first run.
Status ensurePrepared(Call& call);
Status bindInputs(Call& call);
// The current row into the output variables, or the columns from `i` on
// when readDirect stored those before.
Status storeRow(Call& call, const db::Row& row, Success& success);
Status storeRest(Call& call, const db::Row& row, Success& success, size_t i);
// Runs a statement that returns no rows to the program: the row count, and
// 100 for a change that touched no row.  ranToEnd reports once it ran.
Status runToEnd(Call& call, bool changesData, Success& success);
Status ranToEnd(Call& call, db::Moved moved, int64_t changed, bool changesData, Success& success);
// SELECT INTO: one row, and no second one.  secondRow and selectedInto
// go on from the steps the prepared path made.
Status selectInto(Call& call, Success& success);
Status secondRow(Call& call, db::Moved second, Success& success);
Status selectedInto(Call& call, db::Moved first, size_t stored, Success& success);
// Rows into host arrays (runtime/array_reads.cpp): the FETCH of an open
// cursor, SELECT INTO (and EXECUTE ... INTO), and the rows a change's
// RETURNING gives, each up to the rows the statement's arrays hold.
Status fetchArray(Call& call, Success& success);
Status selectArrayInto(Call& call, Success& success);
Status returnArrayRows(Call& call, db::Statement& statement, Success& success);
// Values out of host arrays (runtime/array_writes.cpp): whether a change
// takes the array form (arrays among its inputs, or a FOR clause), and the
// change run once per element.
bool takesArrayInputs(const Call& call);
Status changeArrays(Call& call, Success& success);
// A prepared statement's section before its PREPARE succeeded, and one
// whose statement returns no rows where rows are read.
Status needsPrepared(const Call& call, const char* what);
__attribute__((cold)) Failure notAQuery(const Call& call, const char* what);

// --- The work of each call type on a section.

// A static statement's own section (runtime/statements.cpp).
Status execute(Call& call, Success& success);

// Cursors and the statements positioned on them (runtime/cursors.cpp).
Status openCursor(Call& call, Success& success);
Status fetch(Call& call, Success& success);
Status fetchScroll(Call& call, Success& success);
Status closeCursor(Call& call, Success& success);
Status executePositioned(Call& call, Success& success);
// The rest of a FETCH on the prepared path whose cursor fetchInto moved.
Status fetchedInto(Call& call, db::Moved moved, size_t stored, Success& success);

// The statements of a server's sessions (runtime/server_statements.cpp):
// the modes of SET TRANSACTION, kept for the transactions to come, two-phase
// commit, and COPY ... TO STDOUT, whose rows go to the program's output.
Status setTransactionModes(Call& call);
Status prepareTransaction(Call& call, Success& success);
Status commitPrepared(Call& call, Success& success);
Status rollbackPrepared(Call& call, Success& success);
Status copyToOutput(Call& call, Success& success);

// Statements whose text comes at run time (runtime/dynamic_statements.cpp).
Status prepareDynamic(Call& call, Success& success);
Status executePrepared(Call& call, Success& success);
Status describe(Call& call, Success& success);
Status executeImmediate(Call& call, Success& success);
Status deallocate(Call& call, Success& success);
// DEALLOCATE ALL: every statement the program prepared on the connection.
Status deallocateAll(RuntimeState& state, ConnectionState& session);

// Statements by name (runtime/statement_names.cpp).
// The statement a name held in a host variable names: one of the package's
// written ones, or one prepared under a held name before; null for none.
SectionEntry* statementNamed(ProgramBinding& binding, const std::string& name);
// The same, made for a PREPARE when there is none; `called` the section
// of the PREPARE, whose number its statement is keyed by.
SectionEntry& statementToPrepare(ProgramBinding& binding, const std::string& name, const db::Section& called);
// The name held in the first variable of `given`, and in `rest` the
// descriptor without it.
Outcome<std::string> takeStatementName(const Descriptor& given, Descriptor& rest);
__attribute__((cold)) Failure noStatementNamed(const std::string& name, const char* what);
// The cursor over a prepared statement that is open over `statement`, if
// any: PREPARE and DEALLOCATE leave such a statement as it is.
const SectionEntry* cursorOpenOver(const ProgramBinding& binding, const SectionEntry& statement);

}  // namespace vantor::runtime
