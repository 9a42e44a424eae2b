// Statements whose text comes at run time: PREPARE, EXECUTE of a
// prepared statement, DESCRIBE, EXECUTE IMMEDIATE and DEALLOCATE.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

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

// The values of EXECUTE s USING 2, 'text', NULL, :v: its section holds
// them a line each ("?" the next input host variable, "#" a number as
// written, "'" a text, "null"), and they become one descriptor with the
// call's host variables in their places.
struct WrittenValues {
    Descriptor descriptor;
    std::vector<int64_t> integers;
    std::vector<double> reals;
    std::vector<std::string> texts;
    int16_t null = -1;
};

Status writtenValues(Call& call, WrittenValues& into) {
    const std::string& lines = call.calledSection->sql;
    const size_t count = size_t(1 + std::count(lines.begin(), lines.end(), '\n'));
    into.descriptor.resize(count);
    into.integers.assign(count, 0);
    into.reals.assign(count, 0);
    into.texts.assign(count, std::string());
    const Descriptor* given = call.input;
    size_t taken = 0, named = 0;
    size_t start = 0;
    for (size_t i = 0; i < count; ++i) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        const std::string_view value(lines.data() + start, end - start);
        start = end + 1;
        DescribedVariable& v = into.descriptor.variables[i];
        int64_t& integer = into.integers[i];
        std::string& text = into.texts[i];
        if (value == "?") {
            if (given != nullptr && named < given->count) v = given->variables[taken++];
            ++named;
        } else if (value == "null") {
            describe(v, 460, 1, 0, 0);
            v.address = &into.null;
            v.indicator = &into.null;
        } else if (!value.empty() && value[0] == '#' &&
                   std::from_chars(value.data() + 1, value.data() + value.size(), integer).ptr ==
                       value.data() + value.size()) {
            describe(v, 496, 8, 0, 0);
            v.address = &integer;
        } else if (!value.empty() && value[0] == '#' &&
                   std::count_if(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) <= 15) {
            // A decimal a double holds exactly goes as one, as a double
            // host variable would.
            text.assign(value.substr(1));
            char* end = nullptr;
            into.reals[i] = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size()) return invalid(call.where() + ": not a number: " + text);
            describe(v, 480, 8, 0, 0);
            v.address = &into.reals[i];
        } else if (!value.empty() && (value[0] == '#' || value[0] == '\'')) {
            // A longer number goes as its text, which the database reads
            // as the parameter's type.
            text.assign(value.substr(1));
            describe(v, 460, int(std::min<size_t>(text.size() + 1, 65535)), 0, 0);
            v.length = uint32_t(text.size() + 1);
            v.address = text.data();
        } else {
            return invalid(call.where() + ": unknown EXECUTE value " + std::string(value));
        }
    }
    const size_t variables = given != nullptr ? given->count : 0;
    if (named != variables)
        return invalid(call.where() + ": EXECUTE names " + std::to_string(named) + " host variables, " +
                       std::to_string(variables) + " were set");
    into.descriptor.resize(count);  // counts the host arrays among them
    into.descriptor.allocated = true;
    into.descriptor.version = RuntimeState::nextDescriptorVersion();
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
    WrittenValues written;
    if (call.calledSection != nullptr && call.calledSection->kind == db::SectionKind::PreparedValues) {
        if (Status status = writtenValues(call, written); !status.ok()) return status;
        call.input = &written.descriptor;
    }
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
