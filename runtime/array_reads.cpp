// Rows into host arrays: FETCH of a cursor, SELECT INTO (and EXECUTE ...
// INTO of a prepared query) and a change's RETURNING ... INTO, each filling
// up to N rows, N the smallest array of the statement (host_arrays.h).
//
// The columns are planned once per set of variables, as for a single row
// (planOutput), for element 0; each row read moves every column on by its
// stride.  The backend reads the rows in one loop of its own
// (Cursor::fetchRowsInto, Statement::stepRowsInto), so a row costs what
// its values cost; a value the direct reads do not take (a NULL, a cut
// text, a date) goes through storeOutput for that element alone.
#include "interface/code_table.h"
#include "runtime/call.h"
#include "runtime/convert.h"
#include "runtime/host_arrays.h"

namespace vantor::runtime {

namespace {

// Plans the columns of the output arrays; done again only when the
// descriptor changed.
__attribute__((noinline)) Status planArrays(Call& call) {
    SectionEntry& entry = call.entry;
    const Descriptor& output = *call.output;
    const size_t columns = entry.columnTypes.size();
    if (output.count > columns)
        return Failure{sqlcodes::intoCountMismatch, "",
                       call.where() + " gives " + std::to_string(columns) + " columns for " +
                           std::to_string(output.count) + " host variables"};
    Outcome<uint32_t> rows = arrayRows(output, entry.section->outputs, false, call.where());
    if (!rows) return rows.error();
    entry.arrayStrides.resize(output.count);
    entry.directOutputs.resize(std::max<size_t>(entry.directOutputs.size(), output.count));
    for (size_t i = 0; i < output.count; ++i) {
        const DescribedVariable& v = output.variables[i];
        if (v.sqlType == 0) return invalid(call.where() + ": output variable " + std::to_string(i) + " not set");
        entry.directOutputs[i] = {planOutput(entry.columnTypes[i], v), v.length, v.address, v.indicator};
        entry.arrayStrides[i] = v.stride;
    }
    // The single-row paths planned nothing for these variables.
    entry.pathsFor = 0;
    entry.arrayRows = *rows;
    entry.arrayPathsFor = output.version;
    return {};
}

// Stores the columns of element `element` from `first` on, the direct
// reads having stored those before, each the general way.
__attribute__((noinline)) Status storeElement(Call& call, const db::Row& row, uint32_t element, size_t first,
                                              Success& success) {
    const Descriptor& output = *call.output;
    for (size_t i = first; i < output.count; ++i) {
        const DescribedVariable v = elementOf(output.variables[i], element);
        bool cut = false;
        if (Status status = storeOutput(row, int(i), call.entry.columnTypes[i], v, call.dateFormat(), cut);
            !status.ok())
            return variableFailure(call, false, i, std::move(status.error()), element);
        if (cut) noteTruncation(call, i, element, success);
    }
    return {};
}

// Reads up to `wanted` rows into the arrays through `batch` (the backend's
// loop of rows): the rows read, and whether the source ended (`ended`).
template <class Batch>
Status readRows(Call& call, db::Row& row, Batch&& batch, uint32_t wanted, uint32_t& rows, bool& ended,
                Success& success) {
    SectionEntry& entry = call.entry;
    const size_t count = call.output->count;
    entry.arrayWork.assign(entry.directOutputs.begin(), entry.directOutputs.begin() + long(count));
    db::DirectColumn* work = entry.arrayWork.data();
    const uint32_t* strides = entry.arrayStrides.data();
    rows = 0;
    ended = false;
    while (rows < wanted) {
        db::Moved stopped = db::Moved::End;
        size_t stored = 0;
        rows += uint32_t(batch(work, strides, count, size_t(wanted - rows), stopped, stored));
        if (rows == wanted) break;
        if (stopped == db::Moved::End) {
            ended = true;
            break;
        }
        if (stopped == db::Moved::Failed) return failureFrom(row.takeFailure(), call.where());
        // A row the direct reads stopped in: the rest of it the general way.
        if (Status status = storeElement(call, row, rows, stored, success); !status.ok()) return status;
        ++rows;
        db::advanceColumns(work, strides, count);
    }
    return {};
}

}  // namespace

Status fetchArray(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    if (entry.arrayPathsFor != call.output->version)
        if (Status status = planArrays(call); !status.ok()) return status;
    db::Cursor& cursor = *entry.cursor;
    cursor.expectRows(entry.arrayRows);
    uint32_t rows = 0;
    bool ended = false;
    Status status = readRows(
        call, cursor,
        [&](db::DirectColumn* work, const uint32_t* strides, size_t count, size_t wanted, db::Moved& stopped,
            size_t& stored) { return cursor.fetchRowsInto(work, strides, count, wanted, stopped, stored); },
        entry.arrayRows, rows, ended, success);
    // The cursor stands on the last row given, unless it went past the end.
    entry.onRow = status.ok() && rows > 0 && !ended;
    if (!status.ok()) return status;
    success.rows = rows;
    if (rows == 0) success.code = sqlcodes::notFound;
    return {};
}

namespace {

// The rows of a statement that runs to its end (SELECT INTO, a change's
// RETURNING) into the arrays: `rows` is how many they took, `moreFollow`
// whether a row was left over once they were full.
Status statementRowsInto(Call& call, db::Statement& statement, uint32_t& rows, bool& moreFollow,
                         Success& success) {
    SectionEntry& entry = call.entry;
    if (entry.arrayPathsFor != call.output->version)
        if (Status status = planArrays(call); !status.ok()) return status;
    rows = 0;
    moreFollow = false;
    bool ended = false;
    if (Status status = readRows(
            call, statement,
            [&](db::DirectColumn* work, const uint32_t* strides, size_t count, size_t wanted, db::Moved& stopped,
                size_t& stored) { return statement.stepRowsInto(work, strides, count, wanted, stopped, stored); },
            entry.arrayRows, rows, ended, success);
        !status.ok())
        return status;
    if (ended || rows == 0) return {};
    // Full arrays: one more row means the result did not fit.
    size_t none = 0;
    const db::Moved more = statement.stepInto(nullptr, 0, none);
    if (more == db::Moved::Failed) return failureFrom(statement.takeFailure(), call.where());
    moreFollow = more == db::Moved::Row;
    return {};
}

}  // namespace

Status selectArrayInto(Call& call, Success& success) {
    db::Statement& statement = *call.entry.statement;
    ResetAfter reset{&statement};
    uint32_t rows = 0;
    bool moreFollow = false;
    if (Status status = statementRowsInto(call, statement, rows, moreFollow, success); !status.ok()) return status;
    if (rows == 0) {
        success.code = sqlcodes::notFound;
        return {};
    }
    if (moreFollow)
        return Failure{sqlcodes::moreThanOneRow, "",
                       call.where() + ": SELECT INTO found more rows than its arrays hold (" + std::to_string(rows) +
                           ", which they hold now): use a cursor and FETCH in blocks, or larger arrays" +
                           intoList(call)};
    success.rows = rows;
    return {};
}

Status returnArrayRows(Call& call, db::Statement& statement, Success& success) {
    uint32_t rows = 0;
    bool moreFollow = false;
    if (Status status = statementRowsInto(call, statement, rows, moreFollow, success); !status.ok()) return status;
    if (moreFollow)
        return Failure{sqlcodes::moreThanOneRow, "",
                       call.where() + ": the change undone: it touched more rows than the RETURNING INTO "
                                      "arrays hold (" +
                           std::to_string(rows) + "); narrow its WHERE, or give larger arrays"};
    success.rows = statement.changes();
    if (rows == 0) success.code = sqlcodes::notFound;
    return {};
}

}  // namespace vantor::runtime
