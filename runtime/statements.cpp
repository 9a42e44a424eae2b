// The steps of a statement's work, shared by every call type that runs
// one: preparing the section's statement, binding the input variables,
// storing a row into the output variables, running to the end and
// SELECT INTO; and the work of a static statement's own section.
#include "interface/code_table.h"
#include "interface/codes.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/host_arrays.h"

namespace vantor::runtime {

Status prepare(Call& call, const std::string& sql, const std::vector<db::HostVariable>& inputs, int hidden) {
    SectionEntry& entry = call.entry;
    if (entry.cursor) {
        call.session.cursorClosed(entry);
        entry.cursor.reset();
    }
    entry.statement.reset();
    // The program's token and the section name the statement on servers
    // that keep it under a name: the same statement in every process of
    // this precompilation, never one of another program.
    std::string key = call.program.token + "_" + std::to_string(entry.section->number);
    // One PREPARE :name makes a statement under each name its variable
    // holds: the name tells them apart.
    if (call.calledSection != nullptr && call.calledSection->kind == db::SectionKind::HeldStatement)
        key += "_" + entry.section->cursorName;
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
    entry.arrayPathsFor = 0;
    entry.arrayInputsFor = 0;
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

namespace {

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
    if (call.input->arrays != 0)
        return arraysRefused(*call.input, entry.section->inputs, true, call.where(),
                             "this statement takes one value for each: host arrays give values to INSERT, "
                             "UPDATE and DELETE only");
    entry.directInputs.resize(given);
    entry.inputsDirect = true;
    for (size_t i = 0; i < given; ++i) {
        const DescribedVariable& v = call.input->variables[i];
        entry.directInputs[i] = {planInput(v, entry.parameterTypes[i]), v.length, v.address, v.indicator};
        entry.inputsDirect = entry.inputsDirect && entry.directInputs[i].kind != db::DirectBind::None;
    }
    entry.inputsFor = call.input->version;
    return {};
}

// Binds the inputs from `i` on, input `i` being one that bindDirect does
// not take.
Status bindRest(Call& call, size_t i) {
    SectionEntry& entry = call.entry;
    const size_t given = call.input->count;
    const DescribedVariable* variables = call.input->variables.data();
    db::Statement& statement = *entry.statement;
    while (i < given) {
        if (Status status = bindInput(statement, int(i) + 1, variables[i], entry.scratch[i], entry.parameterTypes[i]);
            !status.ok())
            return variableFailure(call, true, i, std::move(status.error()));
        ++i;
        if (i < given) i += statement.bindDirect(entry.directInputs.data(), i, given - i);
    }
    return {};
}

}  // namespace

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

namespace {

// Checks the output variables against the statement's columns and chooses
// each column's path; done again only when the descriptor changed.
__attribute__((noinline)) Status planRow(Call& call) {
    SectionEntry& entry = call.entry;
    const std::vector<DescribedVariable>& variables = call.output->variables;
    const size_t columns = entry.columnTypes.size();
    if (call.output->arrays != 0)
        return arraysRefused(*call.output, entry.section->outputs, false, call.where(),
                             "this statement reads one row: give it single variables");
    if (variables.size() > columns)
        return Failure{sqlcodes::intoCountMismatch, "",
                       call.where() + " gives " + std::to_string(columns) + " columns for " +
                           std::to_string(variables.size()) + " host variables"};
    for (size_t i = 0; i < variables.size(); ++i) {
        if (variables[i].sqlType == 0) return invalid(call.where() + ": output variable " + std::to_string(i) + " not set");
        const DescribedVariable& v = variables[i];
        entry.directOutputs[i] = {planOutput(entry.columnTypes[i], v), v.length, v.address, v.indicator};
    }
    entry.pathsFor = call.output->version;
    return {};
}

}  // namespace

// Stores the columns from `i` on, column `i` being one that readDirect did
// not store.
Status storeRest(Call& call, const db::Row& row, Success& success, size_t i) {
    SectionEntry& entry = call.entry;
    const size_t wanted = call.output->count;
    const DescribedVariable* variables = call.output->variables.data();
    while (i < wanted) {
        bool cut = false;
        if (Status status = storeOutput(row, int(i), entry.columnTypes[i], variables[i], call.dateFormat(), cut);
            !status.ok())
            return variableFailure(call, false, i, std::move(status.error()));
        if (cut) noteTruncation(call, i, -1, success);
        ++i;
        if (i < wanted) i += row.readDirect(entry.directOutputs.data(), i, wanted - i);
    }
    return {};
}

Status storeRow(Call& call, const db::Row& row, Success& success) {
    if (call.output == nullptr) return {};
    SectionEntry& entry = call.entry;
    if (entry.pathsFor != call.output->version)
        if (Status status = planRow(call); !status.ok()) return status;
    // The common columns in one call; each other one the general way.
    const size_t wanted = call.output->count;
    const size_t stored = row.readDirect(entry.directOutputs.data(), 0, wanted);
    if (stored < wanted) return storeRest(call, row, success, stored);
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
                       call.where() + ": SELECT INTO found more than one row: use a cursor or narrow the WHERE" +
                           intoList(call)};
    success.rows = 1;
    return {};
}

namespace {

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

}  // namespace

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
        if (Status status = storeRest(call, statement, success, stored); !status.ok()) return status;
    return noSecondRow(call, success);
}

Status selectInto(Call& call, Success& success) {
    if (call.output != nullptr && call.output->arrays != 0) return selectArrayInto(call, success);
    db::Statement& statement = *call.entry.statement;
    ResetAfter reset{&statement};
    auto first = statement.step();
    if (!first) return failureFrom(first.error(), call.where());
    if (!*first) {
        success.code = sqlcodes::notFound;
        return {};
    }
    if (Status status = storeRow(call, statement, success); !status.ok()) return status;
    return noSecondRow(call, success);
}

namespace {

// CALL: the INOUT parameters' values come back as its one row.
Status callProcedure(Call& call, Success& success) {
    db::Statement& statement = *call.entry.statement;
    ResetAfter reset{&statement};
    auto row = statement.step();
    if (!row) return failureFrom(row.error(), call.where());
    if (*row && call.output != nullptr) return storeRow(call, statement, success);
    return {};
}

// RETURNING ... INTO: the change's one row into the output variables.
// `ran` tells whether the database ran the statement to the end: a failure
// before that the database undid itself, as any failed statement.
Status takeReturnedRow(Call& call, db::Statement& statement, bool& ran, Success& success) {
    if (call.output->arrays != 0) {
        // Whatever of it ran is undone on a failure, and nothing else is.
        ran = true;
        return returnArrayRows(call, statement, success);
    }
    auto first = statement.step();
    if (!first) return failureFrom(first.error(), call.where());
    ran = true;
    if (!*first) {
        success.code = sqlcodes::notFound;
        return {};
    }
    if (Status status = storeRow(call, statement, success); !status.ok()) return status;
    auto second = statement.step();
    if (!second) return failureFrom(second.error(), call.where());
    if (*second)
        return Failure{sqlcodes::moreThanOneRow, "",
                       call.where() + ": the change undone: it touched more than one row for RETURNING INTO; narrow "
                                      "its WHERE, or leave out RETURNING ... INTO"};
    success.rows = statement.changes();
    return {};
}

// A change with RETURNING ... INTO runs inside a savepoint of its own, so
// that a change refused after it ran (a second row, a value its variable
// cannot take) is undone whole, as a statement that fails is; the
// variables may hold the first row's values then.
Status changeReturning(Call& call, Success& success) {
    db::Connection& connection = call.session.connection();
    if (db::Status set = connection.execute("SAVEPOINT vantor_returning"); !set)
        return failureFrom(set.error(), call.where());
    db::Statement& statement = *call.entry.statement;
    bool ran = false;
    Status outcome = takeReturnedRow(call, statement, ran, success);
    statement.reset();
    if (!outcome.ok() && ran) {
        if (db::Status undone = connection.execute("ROLLBACK TO SAVEPOINT vantor_returning"); !undone)
            outcome.error().message += " (and it could not be undone: " + undone.error().message + ")";
    }
    // After a failure the database undid, the transaction may be one that
    // takes no more commands; the statement's own failure is what counts.
    db::Status released = connection.execute("RELEASE SAVEPOINT vantor_returning");
    if (!released && outcome.ok()) return failureFrom(released.error(), call.where());
    return outcome;
}

}  // namespace

Status execute(Call& call, Success& success) {
    const db::Section& section = *call.entry.section;
    // SET TRANSACTION sends nothing: its modes are for the transactions
    // to come, which begin with them.
    if (section.kind == db::SectionKind::TransactionModes) return setTransactionModes(call);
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
    if (section.kind == db::SectionKind::Modify && takesArrayInputs(call)) return changeArrays(call, success);
    if (Status status = bindInputs(call); !status.ok()) return status;
    switch (section.kind) {
    case db::SectionKind::Query: return selectInto(call, success);
    case db::SectionKind::Modify:
        return section.outputs.empty() ? runToEnd(call, true, success) : changeReturning(call, success);
    case db::SectionKind::Definition:
    case db::SectionKind::Setting: return runToEnd(call, false, success);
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

}  // namespace vantor::runtime
