// Cursors: OPEN, FETCH in every orientation, CLOSE, and the UPDATE and
// DELETE positioned on a cursor's row.
#include <cctype>
#include <charconv>
#include <cstring>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "runtime/call.h"

namespace vantor::runtime {

namespace {

// A section without a cursor name is shown by its place instead, so the messages below read
// "cursor of ..." and never leave a blank where the name belongs.
std::string cursorName(const Call& call) {
    return call.entry.section->cursorName.empty() ? "of " + call.where() : call.entry.section->cursorName;
}

// A cursor over a prepared statement opens the text prepared under the
// statement's name at this moment, as a statement of its own: other
// cursors over the name, and the statement's EXECUTE, go on as they are.
Status takeStatement(Call& call) {
    SectionEntry& entry = call.entry;
    const db::Section& section = *entry.section;
    SectionEntry* statement = nullptr;
    std::string name;
    // The dispatcher sets statementName only when the OPEN takes the statement's name from a host
    // variable. Otherwise the cursor's own sql text holds the number of the statement's section.
    if (call.statementName != nullptr) {
        name = *call.statementName;
        statement = statementNamed(call.binding, name);
    } else {
        // When the text is no number, from_chars leaves this at 0. Section 0 is never accepted, so
        // that case, like a number past the last section, ends in the "not prepared" refusal
        // below.
        unsigned number = 0;
        std::from_chars(section.sql.data(), section.sql.data() + section.sql.size(), number);
        if (number != 0 && number < call.binding.sections.size() && call.binding.sections[number].section != nullptr) {
            statement = &call.binding.sections[number];
            name = statement->section->cursorName;
        }
    }
    if (statement == nullptr || !statement->statement)
        return Failure{sqlcodes::statementNotPrepared, "",
                       "statement " + (name.empty() ? "of " + call.where() : name) +
                           " is not prepared (OPEN of cursor " + section.cursorName + " over it): PREPARE it first"};
    // The name is safe to use in this message because statement is known to be non-null here, and
    // both ways of finding it also set name.
    if (statement->statement->columnCount() == 0)
        return Failure{sqlcodes::notAQuery, "",
                       "statement " + name + " returns no rows, so it cannot be read by cursor " +
                           section.cursorName + ": prepare a SELECT"};
    entry.readsStatement = statement;
    // Opening again over an unchanged text reuses the statement this entry already has. A PREPARE
    // of another text under the name makes the texts differ, and the cursor's own copy is prepared
    // anew.
    if (entry.statement && entry.text == statement->text) return {};
    entry.text = statement->text;
    return prepare(call, entry.text);
}

}  // namespace

// Opens the section's cursor in a fixed order: get a statement, make sure of a transaction, bind
// the inputs, then open. The connection's openCursor dereferences entry.statement, so each step
// that can leave it unset has to succeed first.
Status openCursor(Call& call, Success&) {
    SectionEntry& entry = call.entry;
    const db::Section& section = *entry.section;
    // Refused before anything is prepared or bound, so a second OPEN leaves the running cursor and
    // its row untouched. The state is 24502, not 24501, because the dispatcher searches other
    // connections for the cursor on 24501.
    if (entry.cursor)
        return Failure{sqlcodes::cursorState, "24502", "cursor " + cursorName(call) + " is already open: CLOSE it first"};
    if (section.kind == db::SectionKind::DynamicCursor)
        if (Status status = takeStatement(call); !status.ok()) return status;
    const bool dynamic = section.kind == db::SectionKind::Dynamic || section.kind == db::SectionKind::DynamicCursor;
    // This kind runs on the prepared statement's own section, so there is no text to take over:
    // the statement must already be there before its columns can be counted.
    if (section.kind == db::SectionKind::Dynamic) {
        if (Status status = needsPrepared(call, "OPEN of a cursor over it"); !status.ok()) return status;
        if (entry.statement->columnCount() == 0) return notAQuery(call, "a cursor");
    }
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    if (Status status = ensurePrepared(call); !status.ok()) return status;
    if (Status status = bindInputs(call); !status.ok()) return status;
    db::CursorOptions options;
    options.forUpdate = section.kind == db::SectionKind::UpdateCursor;
    options.scroll = section.kind == db::SectionKind::ScrollCursor;
    // An update cursor is never opened WITH HOLD, even when its section asks for it.
    options.withHold = section.withHold && !options.forUpdate;
    // The text of a dynamic cursor is known only at run time, so its prepared statement answers;
    // for a static cursor the package's record does.
    options.readOnly = dynamic ? entry.statement->isReadOnly() : section.readOnly;
    // Blocking: ALL blocks every read-only cursor, UNAMBIG those declared
    // read-only too (the services decide what is read-only), none never;
    // without a K option, the cursors the services marked as blocking.
    const uint32_t blocking = call.binding.package.options.blocking;
    // The conditional applies to the whole || expression. With blocking 1 and a read-only section
    // the cursor fetches 64 rows at a time; with blocking 2 and section.blocks unset it fetches 1.
    // The section's readOnly is tested here, not the options.readOnly worked out above.
    options.blockRows = ((blocking == 0 || blocking == 1) && section.readOnly) || section.blocks ? 64 : 1;
    auto cursor = call.session.connection().openCursor(*entry.statement, section.cursorName, options);
    if (!cursor) return failureFrom(cursor.error(), call.where());
    entry.cursor = std::move(*cursor);
    // A cursor just opened stands before its first row, so a positioned UPDATE or DELETE is
    // refused until a FETCH finds one.
    entry.onRow = false;
    call.session.cursorOpened(entry);
    return {};
}

namespace {

// A null error means that no cursor is open; otherwise the database's own error is passed on. Kept
// out of line and cold so that building messages does not weigh on each FETCH.
__attribute__((noinline, cold)) Failure fetchFailure(const Call& call, const db::Error* error) {
    if (error != nullptr) return failureFrom(*error, call.where());
    // The dispatcher recognises this code together with state 24501 and then looks for the cursor
    // on other connections. Changing either one loses that explanation.
    return Failure{sqlcodes::cursorState, "24501", "cursor " + cursorName(call) + " is not open: OPEN it first"};
}

// What every FETCH does once its cursor moved: the row into the output
// variables, or 100 past the end.
Status fetched(Call& call, const db::Result<bool>& row, Success& success) {
    SectionEntry& entry = call.entry;
    if (!row) return fetchFailure(call, &row.error());
    // Set before the columns are stored: if storing one fails, the cursor has still moved and
    // stays on this row for a positioned statement.
    entry.onRow = *row;
    if (!*row) {
        success.code = sqlcodes::notFound;
        return {};
    }
    success.rows = 1;
    return storeRow(call, *entry.cursor, success);
}

}  // namespace

// Moves the cursor forward, either by one row through fetched() or, when an output variable is a
// host array or has an array of indicators, through fetchArray().
Status fetch(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    if (!entry.cursor) return fetchFailure(call, nullptr);
    // Cleared before the move, because fetched() returns on an error without setting it. A failed
    // FETCH therefore leaves no row to update or delete.
    entry.onRow = false;
    if (call.output != nullptr && call.output->arrays != 0) return fetchArray(call, success);
    return fetched(call, entry.cursor->fetch(), success);
}

namespace {

// The n of FETCH ABSOLUTE or RELATIVE: a literal in the FETCH's own
// section, or the input SQLDA's one integer variable.
Status scrollCount(const Call& call, const db::Section& fetchSection, int64_t& n) {
    if (fetchSection.kind == db::SectionKind::ScrollFetch) {
        const std::string& text = fetchSection.sql;
        // The whole text must be one number that fits 64 bits: "-5" gives -5, while "5x", "+5" and
        // an empty text are refused.
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
        if (error != std::errc() || end != text.data() + text.size())
            return invalid("section " + std::to_string(fetchSection.number) + " holds no row number");
        return {};
    }
    if (call.input == nullptr || call.input->count != 1)
        return invalid(call.where() + ": FETCH ABSOLUTE and RELATIVE take their n from one host variable");
    const DescribedVariable& v = call.input->variables[0];
    // A negative indicator marks the variable as NULL, so its value must not be read.
    if (v.indicator != nullptr && *v.indicator < 0)
        return Failure{sqlcodes::invalidCallArgument, "", call.where() + ": the n of the FETCH is NULL"};
    if (v.form != HostForm::Integer)
        return Failure{sqlcodes::typeMismatch, "", call.where() + ": the n of the FETCH must be an int or a short"};
    switch (v.size) {
    case 8: {
        if (v.isUnsigned) {
            uint64_t value;
            std::memcpy(&value, v.address, sizeof value);
            // An unsigned value above INT64_MAX is held at that limit. A plain cast would make it
            // negative, and ABSOLUTE would then count from the end.
            n = value > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(value);
        } else {
            std::memcpy(&n, v.address, sizeof n);
        }
        break;
    }
    case 4: {
        int32_t value;
        std::memcpy(&value, v.address, sizeof value);
        // Widening goes through the unsigned type first: the bits FFFFFFFF become 4294967295 for
        // an unsigned variable and -1 for a signed one. The two smaller sizes below do the same.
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

}  // namespace

// FETCH PRIOR, FIRST, LAST, ABSOLUTE n, RELATIVE n on a scroll cursor.
Status fetchScroll(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    const unsigned callType = call.callType;
    // call.entry is the scroll cursor's section, while calledSection is the one the program named.
    // They differ when the FETCH has a section of its own holding a literal n.
    const db::Section& fetchSection = *call.calledSection;
    if (!entry.cursor) return fetchFailure(call, nullptr);
    // PRIOR has no case in the switch: it is what remains of the five call types that the call
    // table sends here.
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
        // Only ABSOLUTE refuses 0; RELATIVE 0 is passed on to the cursor.
        if (callType == callFetchAbsolute && n == 0)
            return Failure{sqlcodes::invalidCallArgument, "",
                           call.where() + ": FETCH ABSOLUTE 0 names no row: rows count from 1, and from the end "
                                          "from -1"};
    }
    // Cleared only once n is accepted, so a FETCH refused for its n leaves the cursor on the row
    // it had.
    entry.onRow = false;
    return fetched(call, entry.cursor->fetchScroll(orientation, n), success);
}

// Closes the cursor and forgets it. The entry keeps its statement, which a later OPEN can use
// again.
Status closeCursor(Call& call, Success&) {
    SectionEntry& entry = call.entry;
    if (!entry.cursor)
        return Failure{sqlcodes::cursorState, "24501", "cursor " + cursorName(call) + " is not open"};
    // The result is held until the end: even when the close fails, the cursor is dropped and the
    // session is told, so the section can be opened again.
    db::Status status = entry.cursor->close();
    entry.cursor.reset();
    entry.onRow = false;
    call.session.cursorClosed(entry);
    if (!status) return failureFrom(status.error(), call.where());
    return {};
}

namespace {

// The open cursor a positioned statement works through, found by name
// once per binding.
SectionEntry* cursorOf(Call& call) {
    SectionEntry& entry = call.entry;
    std::vector<SectionEntry>& sections = call.binding.sections;
    // 0 means not found yet, which works because the search starts at section 1. A cursor that is
    // not found leaves it at 0, so the next run searches again.
    if (entry.cursorIndex == 0 || entry.cursorIndex >= sections.size()) {
        for (size_t i = 1; i < sections.size(); ++i) {
            const db::Section* candidate = sections[i].section;
            // Only cursors declared for update qualify; one of another kind with the same name is
            // passed over.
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

}  // namespace

// UPDATE or DELETE ... WHERE CURRENT OF: the clause becomes the backend's
// own condition for the cursor's row (on SQLite, the row's identity).
Status executePositioned(Call& call, Success& success) {
    SectionEntry& entry = call.entry;
    const db::Section& section = *entry.section;
    const std::string& name = section.cursorName;
    SectionEntry* cursor = cursorOf(call);
    // A cursor with no matching section and one that is merely closed get the same refusal.
    if (cursor == nullptr || !cursor->cursor)
        return Failure{sqlcodes::cursorState, "24501",
                       call.where() + ": cursor " + name + " is not open: OPEN it and FETCH a row first"};
    if (!cursor->onRow)
        return Failure{sqlcodes::cursorNotPositioned, "",
                       call.where() + ": cursor " + name + " is not on a row: FETCH one first"};
    db::Connection& connection = call.session.connection();
    const bool byIdentity = connection.positionsByIdentity();
    // Parameters count from 1 and the row's identity follows the section's inputs: with 2 inputs
    // it is parameter 3.
    const int identity = int(section.inputs.size()) + 1;
    // The text is rewritten and prepared on the first run only; later runs just bind new values.
    if (!entry.statement) {
        const std::string clause = " WHERE CURRENT OF " + name;
        // The size test comes first so that the subtraction cannot wrap below zero. The match is
        // exact: for cursor C1, "DELETE FROM T WHERE CURRENT OF C1" is cut to "DELETE FROM T" and
        // then gets the backend's condition.
        if (section.sql.size() < clause.size() || section.sql.compare(section.sql.size() - clause.size(), clause.size(),
                                                                      clause) != 0)
            return invalid(call.where() + " does not end in WHERE CURRENT OF " + name);
        const std::string sql = section.sql.substr(0, section.sql.size() - clause.size()) + " WHERE " +
                                connection.positionedCondition(name, identity);
        if (Status status = prepare(call, sql, section.inputs); !status.ok()) return status;
        // The identity is bound separately below and comes from no host variable, so it is taken
        // out of the count.
        if (byIdentity) --entry.parameterCount;
    }
    if (Status status = call.session.ensureTransaction(call.binding); !status.ok()) return status;
    if (Status status = bindInputs(call); !status.ok()) return status;
    // Bound anew on every run, since the cursor may have moved to another row since the last one.
    if (byIdentity) entry.statement->bindInteger(identity, cursor->cursor->rowIdentity());
    if (Status status = runToEnd(call, true, success); !status.ok()) return status;
    // A deleted row is gone: the cursor is on no row until the next FETCH.
    if (std::toupper(static_cast<unsigned char>(section.sql.empty() ? ' ' : section.sql[0])) == 'D')
        cursor->onRow = false;
    return {};
}

// The rest of a FETCH on the prepared path whose cursor fetchInto moved
// (`moved`, `stored` of the columns in their variables), as fetched() goes
// on.
Status fetchedInto(Call& call, db::Moved moved, size_t stored, Success& success) {
    // Must end in the same state as fetched(): the same onRow, code 100 at the end and a row count
    // of 1. A change to one belongs in the other too.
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
    // With 5 output variables and stored at 3, storeRest() is given 3 to go on from; with stored
    // at 5 there is nothing left to do.
    if (stored < call.output->count) return storeRest(call, *entry.cursor, success, stored);
    return {};
}

}  // namespace vantor::runtime
