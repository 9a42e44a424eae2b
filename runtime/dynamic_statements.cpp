// Statements whose text comes at run time: PREPARE, EXECUTE of a
// prepared statement, DESCRIBE, EXECUTE IMMEDIATE and DEALLOCATE.
#include "interface/code_table.h"
#include "runtime/call.h"
#include "runtime/dynamic_text.h"
#include "runtime/sqlda_access.h"

namespace vantor::runtime {

namespace {

// The text sqlasets handed over, or the one written in the statement,
// which its section holds (PREPARE s FROM 'text', EXECUTE IMMEDIATE 'text').
Status takeText(Call& call, std::string& text) {
    const db::Section& called = *call.calledSection;
    if (!call.program.hasDynamicText &&
        (called.kind == db::SectionKind::PreparedText || called.kind == db::SectionKind::Immediate ||
         called.kind == db::SectionKind::HeldStatement) &&
        !called.sql.empty()) {
        text = markersNumbered(called.sql);
        return {};
    }
    if (!call.program.hasDynamicText) return invalid(call.where() + ": no statement text was set");
    text = markersNumbered(call.program.dynamicText);
    call.program.hasDynamicText = false;
    return {};
}

// A cursor over a prepared statement reads the statement its OPEN
// prepared; the statement stays as it is while one is open.
__attribute__((cold)) Failure cursorStillOpen(const std::string& cursor, const SectionEntry& statement,
                                              const char* what) {
    return Failure{sqlcodes::cursorState, "24502",
                   (cursor.empty() ? std::string("a cursor") : "cursor " + cursor) + " over statement " +
                       statement.section->cursorName + " is open: CLOSE it before " + what +
                       "; the statement and the cursor stay as they were"};
}

// `ownCursor`: a cursor of a package of an earlier version, opened on the
// statement's own entry, counts too (a PREPARE there closes it instead).
Status noCursorOpenOver(const Call& call, const char* what, bool ownCursor) {
    if (ownCursor && call.entry.cursor) return cursorStillOpen({}, call.entry, what);
    if (const SectionEntry* cursor = cursorOpenOver(call.binding, call.entry))
        return cursorStillOpen(cursor->section->cursorName, call.entry, what);
    return {};
}

}  // namespace

Status prepareDynamic(Call& call, Success&) {
    // The text is taken first, so that a refused PREPARE leaves none behind.
    std::string text;
    if (Status status = takeText(call, text); !status.ok()) return status;
    if (Status status = noCursorOpenOver(call, "PREPARE", false); !status.ok()) return status;
    call.entry.text = std::move(text);
    return prepare(call, call.entry.text);
}

Status executePrepared(Call& call, Success& success) {
    if (Status status = needsPrepared(call, "EXECUTE"); !status.ok()) return status;
    // A package of an earlier version opens a cursor over the statement
    // itself, whose rows then belong to the cursor while it reads them.
    if (call.entry.cursor)
        return Failure{sqlcodes::cursorState, "24502",
                       "a cursor over statement " + call.entry.section->cursorName +
                           " is open: CLOSE it before EXECUTE"};
    if (call.output != nullptr && call.entry.statement->columnCount() == 0) return notAQuery(call, "EXECUTE ... INTO");
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    // A prepared change with host arrays runs once per element.
    if (call.output == nullptr && call.input != nullptr && call.input->arrays != 0 &&
        call.entry.statement->columnCount() == 0)
        return changeArrays(call, success);
    if (Status status = bindInputs(call); !status.ok()) return status;
    if (call.output != nullptr) return selectInto(call, success);
    return runToEnd(call, changesData(call.entry.text), success);
}

Status describe(Call& call, Success& success) {
    if (Status status = needsPrepared(call, "DESCRIBE"); !status.ok()) return status;
    if (call.output == nullptr || !call.output->namesSqlda())
        return invalid(call.where() + ": DESCRIBE writes into one SQLDA");
    return describeInto(call.output->variables[0], *call.entry.statement, success, call.where());
}

Status executeImmediate(Call& call, Success& success) {
    std::string text;
    if (Status status = takeText(call, text); !status.ok()) return status;
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    // The same text as last time runs on the statement prepared then.
    if (!call.entry.statement || text != call.entry.text) {
        call.entry.text = std::move(text);
        if (Status status = prepare(call, call.entry.text); !status.ok()) return status;
    }
    if (call.entry.parameterCount != 0)
        return Failure{sqlcodes::syntaxError, "42601",
                       call.where() + ": EXECUTE IMMEDIATE takes no parameter markers: use PREPARE and EXECUTE"};
    return runToEnd(call, changesData(call.entry.text), success);
}

namespace {

// The entry as before its first PREPARE: what was worked out for the
// statement goes with it.
void dropStatement(SectionEntry& entry) {
    entry.statement.reset();
    entry.text.clear();
    entry.parameterCount = 0;
    entry.pathsFor = 0;
    entry.arrayPathsFor = 0;
    entry.arrayInputsFor = 0;
    entry.inputsFor = 0;
}

}  // namespace

// The name is then as one never prepared (-514) until it is prepared
// again; a cursor declared over it takes the new statement at its next
// OPEN.  The rows of an open cursor come from the statement, so it stays.
Status deallocate(Call& call, Success&) {
    SectionEntry& entry = call.entry;
    if (Status status = needsPrepared(call, "DEALLOCATE"); !status.ok()) return status;
    if (Status status = noCursorOpenOver(call, "DEALLOCATE", true); !status.ok()) return status;
    dropStatement(entry);
    return {};
}

// All or nothing: one open cursor over a prepared statement keeps every
// statement as it was.
Status deallocateAll(RuntimeState& state, ConnectionState& session) {
    ProgramBinding* binding = session.readyBinding(*state.program);
    if (binding == nullptr) return {};  // nothing of the program ran here
    for (const SectionEntry& entry : binding->sections)
        if (entry.section != nullptr && entry.cursor &&
            (entry.section->kind == db::SectionKind::Dynamic || entry.section->kind == db::SectionKind::DynamicCursor))
            return Failure{sqlcodes::cursorState, "24502",
                           "cursor " + entry.section->cursorName +
                               " over a prepared statement is open: CLOSE it before DEALLOCATE ALL; every statement "
                               "and the cursor stay as they were"};
    for (SectionEntry& entry : binding->sections)
        if (entry.section != nullptr && entry.section->kind == db::SectionKind::Dynamic) dropStatement(entry);
    binding->heldStatements.clear();
    return {};
}

}  // namespace vantor::runtime
