// What sqlacall does for each call type, and connecting and disconnecting.
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "db/sqlcodes.h"
#include "interface/codes.h"
#include "runtime/connections.h"
#include "runtime/convert.h"
#include "runtime/dynamic_text.h"
#include "runtime/sqlda_access.h"
#include "runtime/state.h"

namespace vantor::runtime {

namespace {

Failure invalid(std::string message) { return {sqlcodes::invalidCall, "", std::move(message)}; }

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
    Session& session;
    Program& program;
    ProgramBinding& binding;
    SectionEntry& entry;
    Descriptor* input;
    Descriptor* output;

    __attribute__((noinline)) std::string where() const {
        std::string text = "section " + std::to_string(entry.section->number);
        if (entry.section->sourceLine != 0) text += " (line " + std::to_string(entry.section->sourceLine) + ")";
        return text;
    }
    uint32_t dateFormat() const { return binding.package.options.dateFormat; }
};

// `inputs` are the section's input variables where the package knows them
// (not for a dynamic statement's text).
// `hidden` leading columns are the database's own (a row's identity), not
// the program's.
Status prepare(Call& call, const std::string& sql, const std::vector<db::HostVariable>& inputs = {}, int hidden = 0) {
    SectionEntry& entry = call.entry;
    if (entry.cursor) {
        call.session.cursorClosed(entry);
        entry.cursor.reset();
    }
    entry.statement.reset();
    // The program's token and the section name the statement on servers
    // that keep it under a name: the same statement in every process of
    // this precompilation, never one of another program.
    const std::string key = call.program.token + "_" + std::to_string(entry.section->number);
    auto prepared = call.session.connection().prepareKeyed(key, sql, db::inputTypes(inputs));
    if (!prepared) return failureFrom(prepared.error(), call.where());
    entry.statement = std::move(*prepared);
    entry.parameterCount = entry.statement->parameterCount();
    entry.scratch.assign(size_t(entry.parameterCount), std::string());
    entry.parameterTypes.clear();
    for (int number = 1; number <= entry.parameterCount; ++number)
        entry.parameterTypes.push_back(entry.statement->parameter(number).type);
    const int columns = entry.statement->columnCount() - hidden;
    entry.columnTypes.clear();
    for (int column = 0; column < columns; ++column)
        entry.columnTypes.push_back(entry.statement->column(column + hidden).type);
    entry.directOutputs.assign(size_t(columns), db::DirectColumn());
    entry.directInputs.assign(size_t(entry.parameterCount), db::DirectParameter());
    entry.pathsFor = 0;
    entry.inputsFor = 0;
    return {};
}

Status ensurePrepared(Call& call) {
    if (call.entry.statement) return {};
    const db::Section& section = *call.entry.section;
    if (section.kind == db::SectionKind::UpdateCursor) {
        db::Connection& connection = call.session.connection();
        return prepare(call, connection.updatableCursorSql(section.sql), section.inputs,
                       connection.positionsByIdentity() ? 1 : 0);
    }
    // A procedure's parameters take the types of its signature.
    if (section.kind == db::SectionKind::Call) return prepare(call, section.sql);
    return prepare(call, section.sql, section.inputs);
}

// Checks the input variables against the statement's parameters; done
// again only when the descriptor changed.
__attribute__((noinline)) Status checkInputs(Call& call) {
    SectionEntry& entry = call.entry;
    const size_t given = call.input != nullptr ? call.input->count : 0;
    if (given != size_t(entry.parameterCount))
        return invalid(call.where() + " takes " + std::to_string(entry.parameterCount) + " input values, " +
                       std::to_string(given) +
                       (call.input != nullptr && call.input->fromSqlda ? " were given by the SQLDA (sqld)"
                                                                        : " were set"));
    for (size_t i = 0; i < given; ++i)
        if (call.input->variables[i].sqlType == 0)
            return invalid(call.where() + ": input variable " + std::to_string(i) + " not set");
    if (call.input == nullptr) return {};
    entry.directInputs.resize(given);
    entry.inputsDirect = true;
    for (size_t i = 0; i < given; ++i) {
        const HostVariable& v = call.input->variables[i];
        entry.directInputs[i] = {planInput(v, entry.parameterTypes[i]), v.length, v.address, v.indicator};
        entry.inputsDirect = entry.inputsDirect && entry.directInputs[i].kind != db::DirectBind::None;
    }
    entry.inputsFor = call.input->version;
    return {};
}

__attribute__((noinline, cold)) Failure inputFailure(const Call& call, Failure failure) {
    failure.message = call.where() + ": " + failure.message;
    return failure;
}

// Binds the inputs from `i` on, input `i` being one that bindDirect does
// not take.
Status bindRest(Call& call, size_t i) {
    SectionEntry& entry = call.entry;
    const size_t given = call.input->count;
    const HostVariable* variables = call.input->variables.data();
    db::Statement& statement = *entry.statement;
    while (i < given) {
        if (Status status = bindInput(statement, int(i) + 1, variables[i], entry.scratch[i], entry.parameterTypes[i]);
            !status.ok())
            return inputFailure(call, std::move(status.error()));
        ++i;
        if (i < given) i += statement.bindDirect(entry.directInputs.data(), i, given - i);
    }
    return {};
}

Status bindInputs(Call& call) {
    SectionEntry& entry = call.entry;
    if (call.input == nullptr || entry.inputsFor != call.input->version)
        if (Status status = checkInputs(call); !status.ok()) return status;
    if (call.input == nullptr) return {};
    // The common values in one call; each other one the general way.
    const size_t given = call.input->count;
    const size_t bound = entry.statement->bindDirect(entry.directInputs.data(), 0, given);
    if (bound < given) return bindRest(call, bound);
    return {};
}

// Checks the output variables against the statement's columns and chooses
// each column's path; done again only when the descriptor changed.
__attribute__((noinline)) Status planRow(Call& call) {
    SectionEntry& entry = call.entry;
    const std::vector<HostVariable>& variables = call.output->variables;
    const size_t columns = entry.columnTypes.size();
    if (variables.size() > columns)
        return Failure{sqlcodes::intoCountMismatch, "",
                       call.where() + " gives " + std::to_string(columns) + " columns for " +
                           std::to_string(variables.size()) + " host variables"};
    for (size_t i = 0; i < variables.size(); ++i) {
        if (variables[i].sqlType == 0) return invalid(call.where() + ": output variable " + std::to_string(i) + " not set");
        const HostVariable& v = variables[i];
        entry.directOutputs[i] = {planOutput(entry.columnTypes[i], v), v.length, v.address, v.indicator};
    }
    entry.pathsFor = call.output->version;
    return {};
}

// Stores the columns from `i` on, column `i` being one that readDirect did
// not store.
Status storeRest(Call& call, const db::Row& row, bool& truncated, size_t i) {
    SectionEntry& entry = call.entry;
    const size_t wanted = call.output->count;
    const HostVariable* variables = call.output->variables.data();
    while (i < wanted) {
        if (Status status = storeOutput(row, int(i), entry.columnTypes[i], variables[i], call.dateFormat(), truncated);
            !status.ok()) {
            status.error().message = call.where() + ": " + status.error().message;
            return status;
        }
        ++i;
        if (i < wanted) i += row.readDirect(entry.directOutputs.data(), i, wanted - i);
    }
    return {};
}

Status storeRow(Call& call, const db::Row& row, bool& truncated) {
    if (call.output == nullptr) return {};
    SectionEntry& entry = call.entry;
    if (entry.pathsFor != call.output->version)
        if (Status status = planRow(call); !status.ok()) return status;
    // The common columns in one call; each other one the general way.
    const size_t wanted = call.output->count;
    const size_t stored = row.readDirect(entry.directOutputs.data(), 0, wanted);
    if (stored < wanted) return storeRest(call, row, truncated, stored);
    return {};
}

// Runs a statement that returns no rows to the program; the row count and
// 100 for a change that touched no row.
// What runToEnd reports once the statement ran (`moved`, `changed`).
Status ranToEnd(Call& call, db::Moved moved, int64_t changed, bool changesData, Success& success) {
    if (moved == db::Moved::Failed) return failureFrom(call.entry.statement->takeFailure(), call.where());
    success.rows = changesData ? changed : 0;
    if (changesData && success.rows == 0) success.code = sqlcodes::notFound;
    return {};
}

Status runToEnd(Call& call, bool changesData, Success& success) {
    int64_t changed = 0;
    const db::Moved moved = call.entry.statement->runToEnd(changed);
    return ranToEnd(call, moved, changed, changesData, success);
}

// The second step of a SELECT INTO: there must be no second row.  The
// caller resets the statement.
Status secondRow(Call& call, db::Moved second, Success& success) {
    if (second == db::Moved::Failed) return failureFrom(call.entry.statement->takeFailure(), call.where());
    if (second == db::Moved::Row)
        return Failure{sqlcodes::moreThanOneRow, "",
                       call.where() + ": SELECT INTO found more than one row: use a cursor or narrow the WHERE"};
    success.rows = 1;
    return {};
}

// A SELECT INTO after its first row: the step that must find no second
// one, unless the statement is known to end after its first.
Status noSecondRow(Call& call, Success& success) {
    db::Statement& statement = *call.entry.statement;
    if (statement.endsAfterFirstRow()) {
        success.rows = 1;
        return {};
    }
    size_t none = 0;
    return secondRow(call, statement.stepInto(nullptr, 0, none), success);
}

// A SELECT INTO whose first step stepInto made (`first`, `stored` of the
// columns in their variables): the rest of the row, then the second step.
Status selectedInto(Call& call, db::Moved first, size_t stored, Success& success) {
    db::Statement& statement = *call.entry.statement;
    ResetAfter reset{&statement};
    if (first == db::Moved::Failed) return failureFrom(statement.takeFailure(), call.where());
    if (first == db::Moved::End) {
        success.code = sqlcodes::notFound;
        return {};
    }
    if (stored < call.output->count)
        if (Status status = storeRest(call, statement, success.truncated, stored); !status.ok()) return status;
    return noSecondRow(call, success);
}

Status selectInto(Call& call, Success& success) {
    db::Statement& statement = *call.entry.statement;
    ResetAfter reset{&statement};
    auto first = statement.step();
    if (!first) return failureFrom(first.error(), call.where());
    if (!*first) {
        success.code = sqlcodes::notFound;
        return {};
    }
    if (Status status = storeRow(call, statement, success.truncated); !status.ok()) return status;
    return noSecondRow(call, success);
}

// CALL: the INOUT parameters' values come back as its one row.
Status callProcedure(Call& call, Success& success) {
    db::Statement& statement = *call.entry.statement;
    ResetAfter reset{&statement};
    auto row = statement.step();
    if (!row) return failureFrom(row.error(), call.where());
    if (*row && call.output != nullptr) return storeRow(call, statement, success.truncated);
    return {};
}

Status execute(Call& call, Success& success) {
    const db::Section& section = *call.entry.section;
    // The transaction begins before anything of the statement goes to the
    // server, so that a pooler runs it all on one server connection.
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    if (section.kind == db::SectionKind::Savepoint) {
        // Run as the transaction command it is: the database layer keeps
        // its own statement savepoints apart from the program's.
        if (db::Status status = call.session.connection().execute(section.sql); !status)
            return failureFrom(status.error(), call.where());
        return {};
    }
    if (Status status = ensurePrepared(call); !status.ok()) return status;
    if (Status status = bindInputs(call); !status.ok()) return status;
    switch (section.kind) {
    case db::SectionKind::Query: return selectInto(call, success);
    case db::SectionKind::Modify: return runToEnd(call, true, success);
    case db::SectionKind::Definition: return runToEnd(call, false, success);
    case db::SectionKind::Call: return callProcedure(call, success);

    default: return invalid(call.where() + " is not a statement that runs on its own");
    }
}

// A prepared statement's section before its PREPARE succeeded.
Status needsPrepared(const Call& call, const char* what) {
    if (call.entry.statement) return {};
    return Failure{sqlcodes::statementNotPrepared, "",
                   "statement " + call.entry.section->cursorName + " is not prepared (" + what +
                       "): PREPARE it first"};
}

__attribute__((cold)) Failure notAQuery(const Call& call, const char* what) {
    return Failure{sqlcodes::notAQuery, "",
                   "statement " + call.entry.section->cursorName + " returns no rows, so it cannot be read by " + what +
                       ": prepare a SELECT"};
}

std::string cursorName(const Call& call) {
    return call.entry.section->cursorName.empty() ? "of " + call.where() : call.entry.section->cursorName;
}

Status openCursor(Call& call) {
    SectionEntry& entry = call.entry;
    const db::Section& section = *entry.section;
    if (entry.cursor)
        return Failure{sqlcodes::cursorState, "24502", "cursor " + cursorName(call) + " is already open: CLOSE it first"};
    const bool dynamic = section.kind == db::SectionKind::Dynamic;
    if (dynamic) {
        if (Status status = needsPrepared(call, "OPEN of a cursor over it"); !status.ok()) return status;
        if (entry.statement->columnCount() == 0) return notAQuery(call, "a cursor");
    }
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    if (Status status = ensurePrepared(call); !status.ok()) return status;
    if (Status status = bindInputs(call); !status.ok()) return status;
    db::CursorOptions options;
    options.forUpdate = section.kind == db::SectionKind::UpdateCursor;
    options.scroll = section.kind == db::SectionKind::ScrollCursor;
    options.withHold = section.withHold && !options.forUpdate;
    options.readOnly = dynamic ? entry.statement->isReadOnly() : section.readOnly;
    // Blocking: ALL blocks every read-only cursor, UNAMBIG those declared
    // read-only too (the services decide what is read-only), none never;
    // without a K option, the cursors the services marked as blocking.
    const uint32_t blocking = call.binding.package.options.blocking;
    options.blockRows = ((blocking == 0 || blocking == 1) && section.readOnly) || section.blocks ? 64 : 1;
    auto cursor = call.session.connection().openCursor(*entry.statement, section.cursorName, options);
    if (!cursor) return failureFrom(cursor.error(), call.where());
    entry.cursor = std::move(*cursor);
    entry.onRow = false;
    call.session.cursorOpened(entry);
    return {};
}

__attribute__((noinline, cold)) Failure fetchFailure(const Call& call, const db::Error* error) {
    if (error != nullptr) return failureFrom(*error, call.where());
    return Failure{sqlcodes::cursorState, "24501", "cursor " + cursorName(call) + " is not open: OPEN it first"};
}

// What every FETCH does once its cursor moved: the row into the output
// variables, or 100 past the end.
Status fetched(Call& call, const db::Result<bool>& row, Success& success) {
    SectionEntry& entry = call.entry;
    if (!row) return fetchFailure(call, &row.error());
    entry.onRow = *row;
    if (!*row) {
        success.code = sqlcodes::notFound;
        return {};
    }
    success.rows = 1;
    return storeRow(call, *entry.cursor, success.truncated);
}

Status fetch(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    if (!entry.cursor) return fetchFailure(call, nullptr);
    entry.onRow = false;
    return fetched(call, entry.cursor->fetch(), success);
}

// The n of FETCH ABSOLUTE or RELATIVE: a literal in the FETCH's own
// section, or the input SQLDA's one integer variable.
Status scrollCount(const Call& call, const db::Section& fetchSection, int64_t& n) {
    if (fetchSection.kind == db::SectionKind::ScrollFetch) {
        const std::string& text = fetchSection.sql;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size())
            return invalid("section " + std::to_string(fetchSection.number) + " holds no row number");
        return {};
    }
    if (call.input == nullptr || call.input->count != 1)
        return invalid(call.where() + ": FETCH ABSOLUTE and RELATIVE take their n from one host variable");
    const HostVariable& v = call.input->variables[0];
    if (v.indicator != nullptr && *v.indicator < 0)
        return Failure{sqlcodes::invalidCallArgument, "", call.where() + ": the n of the FETCH is NULL"};
    if (v.form != HostForm::Integer)
        return Failure{sqlcodes::typeMismatch, "", call.where() + ": the n of the FETCH must be an int or a short"};
    switch (v.size) {
    case 8: {
        if (v.isUnsigned) {
            uint64_t value;
            std::memcpy(&value, v.address, sizeof value);
            n = value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
        } else {
            std::memcpy(&n, v.address, sizeof n);
        }
        break;
    }
    case 4: {
        int32_t value;
        std::memcpy(&value, v.address, sizeof value);
        n = v.isUnsigned ? int64_t(uint32_t(value)) : value;
        break;
    }
    case 2: {
        int16_t value;
        std::memcpy(&value, v.address, sizeof value);
        n = v.isUnsigned ? int64_t(uint16_t(value)) : value;
        break;
    }
    case 1: {
        int8_t value;
        std::memcpy(&value, v.address, sizeof value);
        n = v.isUnsigned ? int64_t(uint8_t(value)) : value;
        break;
    }
    default:
        return Failure{sqlcodes::typeMismatch, "", call.where() + ": the n of the FETCH must be an int or a short"};
    }
    return {};
}

// FETCH PRIOR, FIRST, LAST, ABSOLUTE n, RELATIVE n on a scroll cursor.
Status fetchScroll(Call& call, unsigned callType, const db::Section& fetchSection, Success& success) {
    SectionEntry& entry = call.entry;
    if (!entry.cursor) return fetchFailure(call, nullptr);
    db::FetchOrientation orientation = db::FetchOrientation::Prior;
    int64_t n = 0;
    switch (callType) {
    case callFetchFirst: orientation = db::FetchOrientation::First; break;
    case callFetchLast: orientation = db::FetchOrientation::Last; break;
    case callFetchAbsolute: orientation = db::FetchOrientation::Absolute; break;
    case callFetchRelative: orientation = db::FetchOrientation::Relative; break;
    default: break;
    }
    if (callType == callFetchAbsolute || callType == callFetchRelative) {
        if (Status status = scrollCount(call, fetchSection, n); !status.ok()) return status;
        if (callType == callFetchAbsolute && n == 0)
            return Failure{sqlcodes::invalidCallArgument, "",
                           call.where() + ": FETCH ABSOLUTE 0 names no row: rows count from 1, and from the end "
                                          "from -1"};
    }
    entry.onRow = false;
    return fetched(call, entry.cursor->fetchScroll(orientation, n), success);
}

Status closeCursor(Call& call) {
    SectionEntry& entry = call.entry;
    if (!entry.cursor)
        return Failure{sqlcodes::cursorState, "24501", "cursor " + cursorName(call) + " is not open"};
    db::Status status = entry.cursor->close();
    entry.cursor.reset();
    entry.onRow = false;
    call.session.cursorClosed(entry);
    if (!status) return failureFrom(status.error(), call.where());
    return {};
}

// The open cursor a positioned statement works through, found by name
// once per binding.
SectionEntry* cursorOf(Call& call) {
    SectionEntry& entry = call.entry;
    std::vector<SectionEntry>& sections = call.binding.sections;
    if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size()) {
        for (size_t i = 1; i < sections.size(); ++i) {
            const db::Section* candidate = sections[i].section;
            if (candidate != nullptr && candidate->kind == db::SectionKind::UpdateCursor &&
                candidate->cursorName == entry.section->cursorName) {
                entry.cursorIndex = i;
                break;
            }
        }
    }
    if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size()) return nullptr;
    return &sections[entry.cursorIndex];
}

// UPDATE or DELETE ... WHERE CURRENT OF: the clause becomes the backend's
// own condition for the cursor's row (on SQLite, the row's identity).
Status executePositioned(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    const db::Section& section = *entry.section;
    const std::string& name = section.cursorName;
    SectionEntry* cursor = cursorOf(call);
    if (cursor == nullptr || !cursor->cursor)
        return Failure{sqlcodes::cursorState, "24501",
                       call.where() + ": cursor " + name + " is not open: OPEN it and FETCH a row first"};
    if (!cursor->onRow)
        return Failure{sqlcodes::cursorNotPositioned, "",
                       call.where() + ": cursor " + name + " is not on a row: FETCH one first"};
    db::Connection& connection = call.session.connection();
    const bool byIdentity = connection.positionsByIdentity();
    const int identity = int(section.inputs.size()) + 1;
    if (!entry.statement) {
        const std::string clause = " WHERE CURRENT OF " + name;
        if (section.sql.size() < clause.size() || section.sql.compare(section.sql.size() - clause.size(), clause.size(),
                                                                      clause) != 0)
            return invalid(call.where() + " does not end in WHERE CURRENT OF " + name);
        const std::string sql = section.sql.substr(0, section.sql.size() - clause.size()) + " WHERE " +
                                connection.positionedCondition(name, identity);
        if (Status status = prepare(call, sql, section.inputs); !status.ok()) return status;
        if (byIdentity) --entry.parameterCount;
    }
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    if (Status status = bindInputs(call); !status.ok()) return status;
    if (byIdentity) entry.statement->bindInteger(identity, cursor->cursor->rowIdentity());
    if (Status status = runToEnd(call, true, success); !status.ok()) return status;
    // A deleted row is gone: the cursor is on no row until the next FETCH.
    if (std::toupper(static_cast<unsigned char>(section.sql.empty() ? ' ' : section.sql[0])) == 'D')
        cursor->onRow = false;
    return {};
}

Status takeText(Call& call, std::string& text) {
    if (!call.program.hasDynamicText) return invalid(call.where() + ": no statement text was set");
    text = markersNumbered(call.program.dynamicText);
    call.program.hasDynamicText = false;
    return {};
}

Status prepareDynamic(Call& call) {
    std::string text;
    if (Status status = takeText(call, text); !status.ok()) return status;
    call.entry.text = std::move(text);
    return prepare(call, call.entry.text);
}

Status executePrepared(Call& call, Success& success) {
    if (Status status = needsPrepared(call, "EXECUTE"); !status.ok()) return status;
    // The statement's rows belong to the open cursor while it reads them.
    if (call.entry.cursor)
        return Failure{sqlcodes::cursorState, "24502",
                       "a cursor over statement " + call.entry.section->cursorName +
                           " is open: CLOSE it before EXECUTE"};
    if (call.output != nullptr && call.entry.statement->columnCount() == 0) return notAQuery(call, "EXECUTE ... INTO");
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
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

Failure notConnected() {
    return {sqlcodes::notConnected, "", "not connected to a database: CONNECT TO one first"};
}

// Why a call could not find what it works on.  Built out of line: the
// checks run on every statement, their messages almost never.
enum class Refusal { NoStart, NotConnected, UnknownCall, UnknownSection, NoInput, NoOutput, Described, Misfit };

// A host variable whose declared length the object at its address has no
// room for: named as the package knows it, with the bytes on both sides.
__attribute__((noinline, cold)) Failure tooSmall(const db::Section& section, const Descriptor& descriptor,
                                                 bool input) {
    size_t index = 0;
    while (index < descriptor.count && descriptor.variables[index].misfit == Misfit::None) ++index;
    const std::vector<db::HostVariable>& known = input ? section.inputs : section.outputs;
    const HostVariable& v = descriptor.variables[index];
    std::string name = index < known.size() && !known[index].name.empty()
                           ? known[index].name
                           : std::string(input ? "input " : "output ") + "variable " + std::to_string(index + 1);
    std::string where = "section " + std::to_string(section.number);
    if (section.sourceLine != 0) where += " (line " + std::to_string(section.sourceLine) + ")";
    const uint64_t object = v.object & ((uint64_t(1) << 40) - 1);
    const uint64_t needed = v.isCharacter() || v.form == HostForm::Bytes ? v.length : v.size;
    return {sqlcodes::hostVariableTooSmall, "",
            "host variable " + name + " of " + where + " is declared with " + std::to_string(needed) +
                " bytes, and the object at its address has " + std::to_string(object) +
                ": the name means a smaller object where the statement stands"};
}

__attribute__((noinline, cold)) Failure refusal(Refusal why, const RuntimeState& state, unsigned callType,
                                                int sectionNumber, int inputId, int outputId,
                                                const db::Section* section) {
    switch (why) {
    case Refusal::NoStart: return invalid("sqlacall without sqlastrt");
    case Refusal::NotConnected: return notConnected();
    case Refusal::UnknownCall: return invalid("unknown call type " + std::to_string(callType));
    case Refusal::UnknownSection:
        return invalid("section " + std::to_string(sectionNumber) + " is not in package " + state.program->name);
    case Refusal::NoInput: return invalid("input descriptor " + std::to_string(inputId) + " was never allocated");
    case Refusal::NoOutput: return invalid("output descriptor " + std::to_string(outputId) + " was never allocated");
    case Refusal::Described:
        return invalid("a host variable of section " + std::to_string(sectionNumber) + " was described wrongly");
    case Refusal::Misfit: break;
    }
    std::string where = "section " + std::to_string(sectionNumber);
    if (section != nullptr && section->sourceLine != 0) where += " (line " + std::to_string(section->sourceLine) + ")";
    return invalid("call type " + std::to_string(callType) + " does not fit " + where);
}

// The kind of section each call type runs on; Query stands for any
// statement that runs on its own.
bool fitsSection(unsigned callType, db::SectionKind kind) {
    switch (callType) {
    case callExecute: return true;
    case callExecuteImmediate: return kind == db::SectionKind::Immediate;
    case callPrepare:
    case callExecutePrepared:
    case callDescribe: return kind == db::SectionKind::Dynamic;
    case callExecutePositioned: return kind == db::SectionKind::Positioned;
    case callFetchPrior:
    case callFetchFirst:
    case callFetchLast:
    case callFetchAbsolute:
    case callFetchRelative: return kind == db::SectionKind::ScrollCursor || kind == db::SectionKind::ScrollFetch;
    // A cursor declared over a prepared statement runs on its section.
    default:
        return kind == db::SectionKind::Cursor || kind == db::SectionKind::UpdateCursor ||
               kind == db::SectionKind::ScrollCursor || kind == db::SectionKind::Dynamic;
    }
}

__attribute__((cold)) Failure unknownConnection(const std::string& name) {
    return {sqlcodes::unknownConnection, "",
            "no connection is named " + name + ": CONNECT TO database AS " + name +
                " first (a connection made without AS is named by its alias, for its own thread only)"};
}

__attribute__((cold)) Failure disconnected(const Session& session) {
    return {sqlcodes::notConnected, "",
            "connection " + session.name() + " was disconnected: CONNECT again, or SET CONNECTION to another one"};
}

void setRoutes(Program& program, const db::Package& package) {
    program.routes.clear();
    program.anyRoute = false;
    for (const db::Section& section : package.sections) {
        if (section.kind != db::SectionKind::At) continue;
        if (program.routes.size() <= section.number) program.routes.resize(size_t(section.number) + 1);
        Program::Route& route = program.routes[section.number];
        route.connection = section.cursorName;
        route.target = uint16_t(std::strtoul(section.sql.c_str(), nullptr, 10));
        program.anyRoute = true;
    }
    program.routesKnown = true;
}

// Which statements run on which connection is in the program's package:
// read from the thread's current connection, else from the first other
// connection the thread may name that holds the package.  Without any,
// the current connection's failure (-805 naming its database).
__attribute__((noinline)) Status learnRoutes(RuntimeState& state, Program& program) {
    std::vector<std::shared_ptr<Session>> candidates;
    if (state.current) candidates.push_back(state.current);
    for (std::shared_ptr<Session>& session : connections().nameable(&state))
        if (session != state.current) candidates.push_back(std::move(session));
    std::optional<Failure> first;
    for (const std::shared_ptr<Session>& session : candidates) {
        std::lock_guard<SessionLock> lock(session->mutex());
        if (session->closed()) continue;
        ProgramBinding* binding = session->readyBinding(program);
        if (binding == nullptr) {
            Outcome<ProgramBinding*> loaded = session->load(program);
            if (!loaded) {
                if (!first) first = loaded.error();
                continue;
            }
            binding = *loaded;
        }
        setRoutes(program, binding->package);
        return {};
    }
    if (first) return *first;
    return notConnected();
}

// Disconnecting says what it undid: a warning (sqlcode 0, sqlwarn[0] 'W',
// SQLSTATE 01V01) when a transaction was open or cursors were.
void noteClosing(const Session& session, const Session::Closing& closing, Success& success) {
    if (!closing.workRolledBack && closing.cursorsClosed == 0) return;
    // Short enough for sqlerrmc's 70 bytes with a name of a few letters.
    if (!success.warning.empty()) success.warning += "; ";
    success.warning += "connection " + session.name() + " disconnected:";
    if (closing.workRolledBack) success.warning += " transaction rolled back";
    if (closing.workRolledBack && closing.cursorsClosed != 0) success.warning += ",";
    if (closing.cursorsClosed != 0)
        success.warning += " " + std::to_string(closing.cursorsClosed) +
                           (closing.cursorsClosed == 1 ? " cursor" : " cursors") + " closed";
}

Status closeSession(RuntimeState& state, const std::shared_ptr<Session>& session, Success& success) {
    connections().remove(*session);
    if (state.current == session) state.current.reset();
    Session::Closing closing;
    {
        std::lock_guard<SessionLock> lock(session->mutex());
        closing = session->close();
    }
    if (closing.failure) return *closing.failure;
    noteClosing(*session, closing, success);
    return {};
}

Status closeAll(RuntimeState& state, Success& success) {
    Status failure;
    for (const std::shared_ptr<Session>& session : connections().nameable(&state))
        if (Status closed = closeSession(state, session, success); !closed.ok() && failure.ok()) failure = closed;
    state.current.reset();
    return failure;
}

// What a call ran on, for a failure's message that looks elsewhere.
struct Used {
    Session* session = nullptr;        // the thread's current connection, or `routed`
    std::shared_ptr<Session> routed;   // the one an at-section named, kept alive
    int section = 0;
};

// Finds what the call works on, then runs it.
__attribute__((noinline)) Status dispatch(RuntimeState& state, unsigned callType, int sectionNumber, int inputId,
                                          int outputId, Success& success, Used& used) {
    auto refuse = [&](Refusal why, const db::Section* section = nullptr) {
        return refusal(why, state, callType, sectionNumber, inputId, outputId, section);
    };
    Program* program = state.program;
    if (program == nullptr) return refuse(Refusal::NoStart);
    if (callType == callDisconnectAll) return closeAll(state, success);
    // AT, SET CONNECTION and DISCONNECT name run through an at-section:
    // the connection it names, and the section it stands for.
    // The current connection is kept alive by the thread's state for the
    // whole call; one an at-section names, by `used`.
    Session* chosen = state.current.get();
    if (sectionNumber != 0) {
        if (!program->routesKnown)
            if (Status status = learnRoutes(state, *program); !status.ok()) return status;
        if (const Program::Route* route = program->routeOf(sectionNumber)) {
            used.routed = connections().find(route->connection, &state);
            if (used.routed == nullptr) return unknownConnection(route->connection);
            sectionNumber = route->target;
            if (callType == callDisconnect) return closeSession(state, used.routed, success);
            if (callType == callSetConnection) {
                std::lock_guard<SessionLock> lock(used.routed->mutex());
                if (used.routed->closed()) return unknownConnection(route->connection);
                state.current = used.routed;
                return {};
            }
            chosen = used.routed.get();
        }
    }
    if (callType == callSetConnection || callType == callDisconnect) return refuse(Refusal::Misfit);
    if (chosen == nullptr) return refuse(Refusal::NotConnected);
    std::unique_lock<SessionLock> lock(chosen->mutex());
    if (chosen->closed()) {
        Failure failure = disconnected(*chosen);
        lock.unlock();
        // Another thread disconnected it: this thread lets go of it too.
        if (state.current.get() == chosen) state.current.reset();
        return failure;
    }
    Session& session = *chosen;
    used.session = chosen;
    used.section = sectionNumber;
    if (callType == callCommit) return session.commit();
    if (callType == callRollback) return session.rollback();
    if (callType < callClose || callType > callFetchRelative) return refuse(Refusal::UnknownCall);

    ProgramBinding* binding = session.readyBinding(*program);
    if (binding == nullptr) {
        Outcome<ProgramBinding*> loaded = session.load(*program);
        if (!loaded) return loaded.error();
        binding = *loaded;
    }
    if (unsigned(sectionNumber) >= binding->sections.size()) return refuse(Refusal::UnknownSection);
    SectionEntry& entry = binding->sections[size_t(sectionNumber)];
    if (entry.section == nullptr) return refuse(Refusal::UnknownSection);
    Descriptor* input = nullptr;
    Descriptor* output = nullptr;
    if (inputId != 0 && (input = program->findDescriptor(uint16_t(inputId))) == nullptr)
        return refuse(Refusal::NoInput);
    if (outputId != 0 && (output = program->findDescriptor(uint16_t(outputId))) == nullptr)
        return refuse(Refusal::NoOutput);
    if ((input != nullptr && input->broken) || (output != nullptr && output->broken))
        return refuse(Refusal::Described);
    if (input != nullptr && input->misfits != 0 && entry.section != nullptr) return tooSmall(*entry.section, *input, true);
    if (output != nullptr && output->misfits != 0 && entry.section != nullptr)
        return tooSmall(*entry.section, *output, false);
    const bool scrollCall = callType >= callFetchPrior && callType <= callFetchRelative;
    if (scrollCall && (entry.section->kind == db::SectionKind::Cursor ||
                       entry.section->kind == db::SectionKind::UpdateCursor ||
                       entry.section->kind == db::SectionKind::Dynamic))
        return Failure{sqlcodes::scrollNotDeclared, "",
                       "cursor " + entry.section->cursorName + " is not declared SCROLL: it moves forward only"};
    if (!fitsSection(callType, entry.section->kind)) return refuse(Refusal::Misfit, entry.section);
    // A FETCH with a literal n has a section of its own; it works on its
    // cursor's.
    const db::Section& calledSection = *entry.section;
    SectionEntry* target = &entry;
    if (calledSection.kind == db::SectionKind::ScrollFetch) {
        std::vector<SectionEntry>& sections = binding->sections;
        if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size())
            for (size_t i = 1; i < sections.size(); ++i)
                if (sections[i].section != nullptr && sections[i].section->kind == db::SectionKind::ScrollCursor &&
                    sections[i].section->cursorName == calledSection.cursorName)
                    entry.cursorIndex = i;
        if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size())
            return refuse(Refusal::Misfit, &calledSection);
        target = &sections[entry.cursorIndex];
    }

    Call call{state, session, *program, *binding, *target, input, output};
    // USING DESCRIPTOR: the variables come from the SQLDA as it is now, so
    // what a section works out for them is worked out again every time.
    Descriptor fromInputSqlda, fromOutputSqlda;
    if (callType != callDescribe) {
        if (input != nullptr && input->namesSqlda()) {
            if (Status status =
                    readSqlda(input->variables[0], fromInputSqlda, state.nextDescriptorVersion(), call.where());
                !status.ok())
                return status;
            call.input = &fromInputSqlda;
        }
        if (output != nullptr && output->namesSqlda()) {
            if (Status status =
                    readSqlda(output->variables[0], fromOutputSqlda, state.nextDescriptorVersion(), call.where());
                !status.ok())
                return status;
            call.output = &fromOutputSqlda;
        }
    }
    // Found the slow way: the next run of the same call takes the prepared
    // path (runtime/prepared_call.h).
    if ((callType == callFetch || callType == callExecute) && used.routed == nullptr && target == &entry &&
        call.input == input && call.output == output) {
        if (program->preparedCount <= unsigned(sectionNumber)) {
            program->prepared.resize(size_t(sectionNumber) + 1);
            program->preparedCount = uint32_t(program->prepared.size());
        }
        PreparedCall& plan = program->prepared[size_t(sectionNumber)];
        plan.callType = callType;
        plan.descriptorIds = PreparedCall::idsOf(inputId, outputId);
        plan.session = chosen;
        plan.sessionStamp = session.stamp();
        plan.binding = binding;
        plan.entry = &entry;
        plan.descriptorsAt = program->descriptors.data();
        plan.input = input;
        plan.inputVersion = input != nullptr ? input->version : 0;
        plan.output = output;
        plan.outputVersion = output != nullptr ? output->version : 0;
    }
    switch (callType) {
    case callFetch: return fetch(call, success);
    case callExecute: return execute(call, success);
    case callOpen: return openCursor(call);
    case callClose: return closeCursor(call);
    case callPrepare: return prepareDynamic(call);
    case callExecutePrepared: return executePrepared(call, success);
    case callDescribe: return describe(call, success);
    case callExecutePositioned: return executePositioned(call, success);
    case callFetchPrior:
    case callFetchFirst:
    case callFetchLast:
    case callFetchAbsolute:
    case callFetchRelative: return fetchScroll(call, callType, calledSection, success);
    default: return executeImmediate(call, success);
    }
}

// A cursor or prepared statement that is not open or not prepared on the
// connection a statement ran on may be so on another: the message says
// which.  Looked for after the statement let go of its connection, one
// connection at a time.
__attribute__((noinline, cold)) void explainElsewhere(RuntimeState& state, const Used& used, Failure& failure) {
    const bool cursorNotOpen = failure.code == sqlcodes::cursorState && failure.sqlstate == "24501";
    if ((!cursorNotOpen && failure.code != sqlcodes::statementNotPrepared) || state.program == nullptr) return;
    for (const std::shared_ptr<Session>& session : connections().all()) {
        if (session.get() == used.session) continue;
        std::lock_guard<SessionLock> lock(session->mutex());
        if (session->closed()) continue;
        ProgramBinding* binding = session->readyBinding(*state.program);
        if (binding == nullptr || unsigned(used.section) >= binding->sections.size()) continue;
        const SectionEntry& entry = binding->sections[size_t(used.section)];
        const bool there = cursorNotOpen ? entry.cursor != nullptr : entry.statement != nullptr;
        if (!there) continue;
        const std::string what = entry.section != nullptr && !entry.section->cursorName.empty()
                                     ? entry.section->cursorName
                                     : "of section " + std::to_string(used.section);
        failure.message = std::string(cursorNotOpen ? "cursor " : "statement ") + what + " is " +
                          (cursorNotOpen ? "open" : "prepared") + " on connection " + session->name() + ", not on " +
                          used.session->name() + ", and belongs to it: run the statement AT " + session->name() +
                          " or SET CONNECTION " + session->name();
        return;
    }
}

// The rest of a FETCH on the prepared path whose cursor fetchInto moved
// (`moved`, `stored` of the columns in their variables), as fetched() goes
// on.
Status fetchedInto(Call& call, db::Moved moved, size_t stored, Success& success) {
    SectionEntry& entry = call.entry;
    if (moved == db::Moved::Failed) {
        const db::Error error = entry.cursor->takeFailure();
        return fetchFailure(call, &error);
    }
    entry.onRow = moved == db::Moved::Row;
    if (moved == db::Moved::End) {
        success.code = sqlcodes::notFound;
        return {};
    }
    success.rows = 1;
    if (stored < call.output->count) return storeRest(call, *entry.cursor, success.truncated, stored);
    return {};
}

// The session's lock, held until unlock() or the end of the scope: a
// lock_guard that can let go early, with nothing to check on the way.
class HeldLock {
public:
    explicit HeldLock(SessionLock& lock) : lock_(&lock) { lock.lock(); }
    ~HeldLock() {
        if (lock_ != nullptr) lock_->unlock();
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    void unlock() {
        lock_->unlock();
        lock_ = nullptr;
    }

private:
    SessionLock* lock_;
};

// A call on the prepared path that left its common case: its work goes on
// as `work` says, and its outcome is reported as the slow way reports it.
template <class Work>
__attribute__((noinline)) bool finishPrepared(RuntimeState& state, const PreparedCall& plan,
                                              HeldLock& lock, int sectionNumber, Work&& work) {
    Session& session = *plan.session;
    Call call{state, session, *state.program, *plan.binding, *plan.entry, plan.input, plan.output};
    Success success;
    Status status = work(call, success);
    lock.unlock();
    if (!status.ok()) {
        Used used;
        used.session = &session;
        used.section = sectionNumber;
        explainElsewhere(state, used, status.error());
        reportFailure(state.area(), status.error());
    } else {
        reportSuccess(state.area(), success);
    }
    return true;
}

// A call the last run of its section recorded (runtime/prepared_call.h):
// the same work without finding it again.  False, having done nothing,
// when anything it found may have changed; the slow way then runs.
//
// Its common cases take no result objects: a FETCH whose row goes
// straight into the variables planned for it, a change or a SELECT INTO
// whose inputs all bind so, in a transaction already open.  Anything else
// goes on through the functions the slow way uses, from where it stands.
bool runPrepared(RuntimeState& state, unsigned callType, int sectionNumber, int inputId, int outputId) {
    Program* program = state.program;
    if (program == nullptr || unsigned(sectionNumber) >= program->preparedCount) return false;
    const PreparedCall& plan = program->prepared[size_t(sectionNumber)];
    if (plan.callType != callType || plan.descriptorIds != PreparedCall::idsOf(inputId, outputId) ||
        plan.session != state.current.get() || plan.descriptorsAt != program->descriptors.data())
        return false;
    const Descriptor* input = plan.input;
    const Descriptor* output = plan.output;
    if ((input != nullptr && input->version != plan.inputVersion) ||
        (output != nullptr && output->version != plan.outputVersion))
        return false;
    Session& session = *plan.session;
    HeldLock lock(session.mutex());
    if (session.stamp() != plan.sessionStamp) return false;
    SectionEntry& entry = *plan.entry;

    if (callType == callFetch) {
        if (!entry.cursor || output == nullptr || entry.pathsFor != output->version)
            return finishPrepared(state, plan, lock, sectionNumber,
                                  [](Call& call, Success& success) { return fetch(call, success); });
        entry.onRow = false;
        size_t stored = 0;
        const db::Moved moved = entry.cursor->fetchInto(entry.directOutputs.data(), output->count, stored);
        if (__builtin_expect(moved == db::Moved::Row && stored == output->count, 1)) {
            entry.onRow = true;
            lock.unlock();
            reportRows(state.area(), 1);
            return true;
        }
        return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
            return fetchedInto(call, moved, stored, success);
        });
    }

    const db::SectionKind kind = entry.section->kind;
    const bool query = kind == db::SectionKind::Query;
    db::Statement* statement = entry.statement.get();
    if ((kind != db::SectionKind::Modify && !query) || statement == nullptr || input == nullptr ||
        entry.inputsFor != input->version || !entry.inputsDirect ||
        (query && (output == nullptr || entry.pathsFor != output->version)) ||
        !session.connection().inTransaction())
        return finishPrepared(state, plan, lock, sectionNumber,
                              [](Call& call, Success& success) { return execute(call, success); });
    (void)statement->bindDirect(entry.directInputs.data(), 0, input->count);
    if (!query) {
        int64_t changed = 0;
        const db::Moved moved = statement->runToEnd(changed);
        if (__builtin_expect(moved == db::Moved::End && changed > 0, 1)) {
            lock.unlock();
            reportRows(state.area(), changed);
            return true;
        }
        return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
            return ranToEnd(call, moved, changed, true, success);
        });
    }
    size_t stored = 0;
    const db::Moved first = statement->stepInto(entry.directOutputs.data(), output->count, stored);
    if (__builtin_expect(first == db::Moved::Row && stored == output->count, 1)) {
        size_t none = 0;
        const db::Moved second =
            statement->endsAfterFirstRow() ? db::Moved::End : statement->stepInto(nullptr, 0, none);
        if (__builtin_expect(second == db::Moved::End, 1)) {
            statement->reset();
            lock.unlock();
            reportRows(state.area(), 1);
            return true;
        }
        return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
            ResetAfter reset{statement};
            return secondRow(call, second, success);
        });
    }
    return finishPrepared(state, plan, lock, sectionNumber, [&](Call& call, Success& success) {
        return selectedInto(call, first, stored, success);
    });
}

// The database-name text of CONNECT: the alias, then AS and the name.
struct ConnectText {
    std::string alias;
    std::string name;  // empty without AS
    bool wellFormed = false;
};

ConnectText connectText(const unsigned char* text) {
    ConnectText parsed;
    if (text == nullptr) return parsed;
    const char* bytes = reinterpret_cast<const char*>(text);
    const size_t length = strnlen(bytes, 1024);
    std::vector<std::string> words;
    for (size_t i = 0; i < length;) {
        while (i < length && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        size_t start = i;
        while (i < length && !std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i > start) words.emplace_back(bytes + start, i - start);
    }
    if (words.size() == 1) parsed.alias = words[0], parsed.wellFormed = true;
    if (words.size() == 3 && sameName(words[1], "AS"))
        parsed.alias = words[0], parsed.name = words[2], parsed.wellFormed = true;
    if (!parsed.wellFormed && !words.empty()) parsed.alias = std::string(bytes, length);
    return parsed;
}


// A call the slow way: found in full, then run and reported.
__attribute__((noinline)) void runFound(RuntimeState& state, unsigned callType, int section, int inputSqldaId,
                                        int outputSqldaId) {
    Success success;
    Used used;
    if (Status status = dispatch(state, callType, section, inputSqldaId, outputSqldaId, success, used); !status.ok()) {
        if (used.session != nullptr) explainElsewhere(state, used, status.error());
        reportFailure(state.area(), status.error());
    } else {
        reportSuccess(state.area(), success);
    }
}

}  // namespace

void runCall(RuntimeState& state, unsigned callType, int section, int inputSqldaId, int outputSqldaId) {
    if (runPrepared(state, callType, section, inputSqldaId, outputSqldaId)) return;
    runFound(state, callType, section, inputSqldaId, outputSqldaId);
}

void connect(RuntimeState& state, const unsigned char* alias, char mode, struct sqlca* ca) {
    const ConnectText text = connectText(alias);
    if (text.alias.empty()) return reportFailure(ca, invalid("CONNECT without a database name"));
    if (!text.wellFormed)
        return reportFailure(ca, invalid("CONNECT TO \"" + text.alias + "\": write CONNECT TO database [AS name]"));
    if (std::string defect = db::aliasDefect(text.alias); !defect.empty())
        return reportFailure(ca, {sqlcodes::databaseNotFound, "", defect});
    if (!text.name.empty())
        if (std::string defect = db::aliasDefect(text.name); !defect.empty())
            return reportFailure(ca, invalid("connection name " + text.name + ": letters, digits and _ only"));
    if (mode != 'S' && mode != 'X')
        return reportFailure(ca, invalid(std::string("connect mode '") + mode + "' is neither S nor X"));
    // AS name makes a connection of the program's; without AS it is the
    // thread's own, named by its alias.
    const std::string name = upperName(text.name.empty() ? text.alias : text.name);
    const void* owner = text.name.empty() ? static_cast<const void*>(&state) : nullptr;
    if (std::shared_ptr<Session> known = connections().find(name, &state)) {
        std::unique_lock<SessionLock> lock(known->mutex());
        // A connection that broke is replaced, whatever it was to: its
        // work is gone with it (the statement that met the break said so),
        // and a new connection may reach another server (a multi-host URI
        // finds the new primary after a failover).
        const bool broken = known->closed() || known->connection().broken();
        if (!broken && sameName(known->alias(), text.alias)) {
            // Connecting again to the same database keeps the connection,
            // its transaction and cursors; it becomes current.
            lock.unlock();
            state.current = known;
            return reportSuccess(ca, {});
        }
        if (!broken)
            return reportFailure(ca, {sqlcodes::connectionNameInUse, "",
                                      "connection name " + name + " is in use for database " + known->alias() +
                                          ": DISCONNECT " + name + " first, or name this connection with AS"});
        lock.unlock();
        Success ignored;
        (void)closeSession(state, known, ignored);
    }
    Outcome<std::unique_ptr<Session>> opened = Session::open(text.alias, mode);
    if (!opened) return reportFailure(ca, opened.error());
    std::shared_ptr<Session> session(std::move(*opened));
    session->setName(name);
    if (!connections().add(session, owner, &state))
        return reportFailure(ca, {sqlcodes::connectionNameInUse, "",
                                  "connection name " + name + " is in use by another thread's connection: give "
                                  "this one another name with AS"});
    state.current = std::move(session);
    reportSuccess(ca, {});
}

void disconnect(RuntimeState& state, struct sqlca* ca) {
    std::shared_ptr<Session> session = state.current;
    if (session == nullptr) return reportSuccess(ca, {});
    Success success;
    if (Status status = closeSession(state, session, success); !status.ok()) return reportFailure(ca, status.error());
    reportSuccess(ca, success);
}

void disconnectAll(RuntimeState& state, struct sqlca* ca) {
    Success success;
    if (Status status = closeAll(state, success); !status.ok()) return reportFailure(ca, status.error());
    reportSuccess(ca, success);
}

}  // namespace vantor::runtime
