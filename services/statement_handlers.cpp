// One handler per kind of statement: what an accepted statement adds to the
// session (cursors, prepared names, WHENEVER state, sections) and the tasks
// the precompiler gets for it.  Session::compileAccepted has checked the
// host variables and made the section; a handler returns why it refuses the
// statement, if it does.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "services/checker.h"
#include "services/inexact_numbers.h"
#include "services/session.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

// The tasks of a statement the run-time runs: start, the input and output
// SQLDAs its section needs, the call, stop and the checks in force.
void Session::addCall(Compilation& c, uint32_t callType, bool canFindNoRow) const {
    auto& tasks = c.compiled.tasks;
    tasks.push_back({taskStart, 0});
    if (!c.section.inputs.empty() && callType != callFetch)
        tasks.push_back({taskInputSqlda, uint32_t(c.section.inputs.size())});
    if (!c.section.outputs.empty()) tasks.push_back({taskOutputSqlda, uint32_t(c.section.outputs.size())});
    tasks.push_back({taskCall, callType});
    tasks.push_back({taskStop, 0});
    addChecks(c.compiled, canFindNoRow);
}

// The same for a dynamic statement's text, handed over by the variable of
// its reference; a connection's or the statement's name held in a variable
// goes in the input SQLDA.
void Session::addTextCall(Compilation& c, uint32_t callType, bool canFindNoRow) const {
    auto& tasks = c.compiled.tasks;
    const auto& roles = c.statement.roles;
    const std::size_t text = std::size_t(std::find(roles.begin(), roles.end(), RefRole::StatementText) - roles.begin());
    tasks.push_back({taskStart, 0});
    if (!c.section.inputs.empty()) tasks.push_back({taskInputSqlda, uint32_t(c.section.inputs.size())});
    tasks.push_back({taskStatementText, c.references[text].id});
    tasks.push_back({taskCall, callType});
    tasks.push_back({taskStop, 0});
    addChecks(c.compiled, canFindNoRow);
}

// BEGIN and END DECLARE SECTION, INCLUDE SQLCA, SQLDA and a file: one task
// each, no section.
Status Session::compileDirective(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    auto& tasks = c.compiled.tasks;
    switch (statement.kind) {
    case StatementKind::BeginDeclareSection: tasks.push_back({taskDeclareSection, 0}); break;
    case StatementKind::EndDeclareSection: tasks.push_back({taskDeclareSection, 1}); break;
    case StatementKind::IncludeSqlca: tasks.push_back({taskInclude, includePrologue}); break;
    case StatementKind::IncludeSqlda: tasks.push_back({taskInclude, 0}); break;
    default:
        // The include task counts its start from 1.
        tasks.push_back({taskIncludeFile, packPlace(statement.place.offset + 1, statement.place.length)});
        break;
    }
    return {};
}

// WHENEVER: no task; the checks of the statements after it.
Status Session::compileWhenever(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    bool checks = !statement.continues;
    if (statement.condition == Condition::SqlError) sqlErrorChecks_ = checks;
    if (statement.condition == Condition::SqlWarning) sqlWarningChecks_ = checks;
    if (statement.condition == Condition::NotFound) notFoundChecks_ = checks;
    return {};
}

// CONNECT in either mode and its ends: the database start or stop task.
Status Session::compileConnection(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    auto& tasks = c.compiled.tasks;
    // SET CONNECTION and DISCONNECT name find their connection by the name
    // in their section, or in the host variable it names; DISCONNECT ALL
    // and DEFAULT need none.
    if (statement.kind == StatementKind::SetConnection || statement.kind == StatementKind::DisconnectNamed) {
        addCall(c, statement.kind == StatementKind::SetConnection ? callSetConnection : callDisconnect, false);
        Outcome<uint16_t> at = addAtSection(c, 0);
        if (!at.ok()) return at.error();
        c.compiled.section = at.value();
        return {};
    }
    if (statement.kind == StatementKind::DisconnectAll || statement.kind == StatementKind::DisconnectDefault) {
        addCall(c, statement.kind == StatementKind::DisconnectAll ? callDisconnectAll : callDisconnectDefault, false);
        return {};
    }
    if (statement.kind == StatementKind::Disconnect) {
        tasks.push_back({taskStopDatabase, 0});
        addChecks(c.compiled, false);
        return {};
    }
    // Values held in host variables reach sqlestrd through the call right
    // before it, which hands the run-time the input SQLDA: the
    // database-name text keeps a ':' where each of them stands.  No
    // package is needed for it, and none may be reachable yet.
    const uint32_t held = uint32_t(statement.aliasRef >= 0) + uint32_t(statement.connectionRef >= 0);
    if (held != 0) {
        tasks.push_back({taskStart, 0});
        tasks.push_back({taskInputSqlda, held});
        tasks.push_back({taskCall, callConnectValues});
        tasks.push_back({taskStop, 0});
    }
    tasks.push_back({statement.kind == StatementKind::Connect ? taskStartShared : taskStartExclusive,
                     packPlace(statement.place.offset, statement.place.length)});
    addChecks(c.compiled, false);
    return {};
}

Status Session::compileTransactionEnd(Compilation& c) {
    addCall(c, c.statement.kind == StatementKind::Commit ? callCommit : callRollback, false);
    return {};
}

// Where the program's DDL runs in the shadow transaction on the database
// itself and the database locks each table an ALTER or DROP changes
// (Connection::definitionsLockTables), a CREATE of a new object blocks
// nobody, but an ALTER or DROP of an existing table keeps the table locked
// until the precompilation ends, and every program that uses the table
// waits for it meanwhile.  No copy of the schema is made there (it would
// not see the table's triggers, rules and policies), so the lock is said
// instead.
void Session::warnOfTableLock(const Compilation& c) const {
    std::string_view sql = c.section.sql;
    size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return;
    std::string word;
    for (size_t i = start; i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])); ++i)
        word += char(std::toupper(static_cast<unsigned char>(sql[i])));
    if (word != "ALTER" && word != "DROP") return;
    std::fprintf(stderr,
                 "vantor services: warning: line %u: %s locks what it changes on database %s until the "
                 "precompilation ends; programs that use it wait meanwhile\n",
                 unsigned(c.line), word == "ALTER" ? "ALTER" : "DROP", alias_.c_str());
}

// SELECT INTO, INSERT, UPDATE, DELETE and DDL: checked against the database
// (DDL inside the shadow transaction), then a section of their own.
Status Session::compileStatic(Compilation& c) {
    const bool definition = c.statement.kind == StatementKind::Definition;
    if (definition)
        if (Status status = beginShadowTransaction(); !status.ok()) return status.error();
    std::vector<std::string> waitsFor;
    if (Status status = checkSection(checking(), c.section, checkOptions()); !status.ok()) {
        waitsFor = missingProgramTables(c, status.error());
        if (waitsFor.empty()) return status.error();
    } else if (definition) {
        programTables_.note(c.section.sql, statementOrder_, c.line);
    }
    if (definition && connection_->definitionsLockTables()) warnOfTableLock(c);
    if (c.section.kind == db::SectionKind::Modify)
        c.compiled.warning = inexactNumberWarning(checking(), c.section, alias_, shapes_);
    // The tasks are made from the section before it moves into the package.
    addCall(c, callExecute, !definition);
    if (Status status = placeSection(c); !status.ok()) return status;
    if (!waitsFor.empty()) checkLater(c, std::move(waitsFor), c.compiled.section);
    return {};
}

// DECLARE CURSOR: a cursor over its own SELECT gets a section and keeps its
// input references for the OPEN; one over a prepared statement shares that
// statement's section.
Status Session::compileDeclareCursor(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    auto known = cursors_.find(statement.name);
    if (known != cursors_.end())
        return fail(codes::cursorState, "cursor " + statement.name + " is already declared at line " +
                                            std::to_string(known->second.line) + ": give this one another name");
    CursorState cursor;
    cursor.line = c.line;
    if (statement.forUpdate && statement.withHold)
        return fail(codes::unsupportedStatement, "cursor " + statement.name + " is FOR UPDATE and WITH HOLD: a cursor "
                                                     "for update holds its rows for one transaction; drop WITH HOLD");
    cursor.forUpdate = statement.forUpdate;
    cursor.scroll = statement.scroll;
    cursor.table = statement.table;
    cursor.columns = statement.columns;
    cursor.connection = statement.connection;
    if (!statement.target.empty() || statement.statementRef >= 0) return declareDynamicCursor(c, std::move(cursor));
    cursor.firstEntry = uint32_t(cursorEntries_.size());
    cursor.entryCount = uint32_t(statement.roles.size());
    cursorEntries_.insert(cursorEntries_.end(), c.compiled.tokens.begin(),
                          c.compiled.tokens.begin() + std::ptrdiff_t(statement.roles.size()));
    std::vector<db::ColumnInfo> columns;
    Status problem = checkSection(checking(), c.section, checkOptions(), &columns);
    std::vector<std::string> waitsFor;
    if (!problem.ok()) {
        waitsFor = missingProgramTables(c, problem.error());
        if (!waitsFor.empty()) {
            problem = {};
            cursor.checkedLater = true;
        }
    }
    cursor.resultColumns = keepColumns(std::move(columns));
    if (statement.forUpdate) c.section.readOnly = false;
    if (problem.ok()) {
        Outcome<uint16_t> number = addSection(std::move(c.section));
        if (!number.ok()) problem = number.error();
        else cursor.section = number.value();
    }
    // A refused cursor is remembered too, so that its OPEN, FETCH and CLOSE
    // say where it was refused.
    cursors_.emplace(statement.name, std::move(cursor));
    if (!problem.ok()) return problem.error();
    c.compiled.section = cursors_[statement.name].section;
    if (!waitsFor.empty()) checkLater(c, std::move(waitsFor), c.compiled.section, statement.name);
    return {};
}

// A cursor over a prepared statement: a section of its own, which names
// the statement's section (or, FOR :name, takes the name's variable at
// OPEN), so that any number of cursors read one statement, each opening the
// text prepared at that moment.
Status Session::declareDynamicCursor(Compilation& c, CursorState cursor) {
    const ParsedStatement& statement = c.statement;
    c.section.kind = db::SectionKind::DynamicCursor;
    c.section.cursorName = statement.name;
    c.section.sql = "0";
    c.section.inputs.clear();
    if (statement.statementRef >= 0) {
        c.section.inputs.push_back(c.variables[std::size_t(statement.statementRef)]);
        cursor.firstEntry = uint32_t(cursorEntries_.size());
        cursor.entryCount = 1;
        TokenEntry name = c.compiled.tokens[std::size_t(statement.statementRef)];
        name.use = uint32_t(RefRole::Input);
        cursorEntries_.push_back(name);
    } else {
        Outcome<PreparedState*> prepared = preparedNamed(statement.target, c.text, c.line);
        if (!prepared.ok()) return prepared.error();
        c.section.sql = std::to_string(prepared.value()->section);
    }
    cursor.dynamic = true;
    Outcome<uint16_t> number = addSection(c.section);
    if (!number.ok()) return number.error();
    cursor.section = number.value();
    c.compiled.section = cursor.section;
    cursors_.emplace(statement.name, std::move(cursor));
    return {};
}

// DECLARE s STATEMENT: no task; the name has its section from here on, as
// a cursor's DECLARE over it gives it one.
Status Session::compileDeclareStatement(Compilation& c) {
    Outcome<PreparedState*> prepared = preparedNamed(c.statement.name, c.text, c.line);
    if (!prepared.ok()) return prepared.error();
    return {};
}

uint32_t Session::keepColumns(std::vector<db::ColumnInfo> columns) {
    if (columns.empty()) return 0;
    std::string key;
    for (const db::ColumnInfo& column : columns) {
        key += column.name;
        key += '\0';
        key += column.declaredType;
        key += '\0';
        key += char(column.type);
    }
    auto [found, added] = columnListNumbers_.emplace(std::move(key), uint32_t(columnLists_.size()));
    if (added) {
        columns.shrink_to_fit();
        columnLists_.push_back(std::move(columns));
    }
    return found->second;
}

Outcome<CursorState*> Session::declaredCursor(const std::string& name, std::string_view declare) {
    auto known = cursors_.find(name);
    if (known == cursors_.end())
        return fail(codes::cursorState, "cursor " + name + " is not declared: " + std::string(declare) +
                                            " before the statements that use it");
    return &known->second;
}

// OPEN, FETCH and CLOSE run on the cursor's section.  The OPEN of a cursor
// over its own SELECT hands the precompiler the DECLARE's input references.
Status Session::compileCursorUse(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    Outcome<CursorState*> known = declaredCursor(statement.name, "DECLARE it");
    if (!known.ok()) return known.error();
    CursorState& cursor = *known.value();
    if (cursor.section == 0)
        return fail(codes::cursorState, "cursor " + statement.name + " was refused where it is declared (line " +
                                            std::to_string(cursor.line) + ")");
    c.compiled.section = cursor.section;
    if (statement.usesSqlDescriptor()) {
        if (statement.kind == StatementKind::Fetch && statement.moves)
            return fail(codes::unsupportedStatement, "FETCH PRIOR, FIRST, LAST, ABSOLUTE and RELATIVE take host "
                                                     "variables or an SQLDA, not an SQL descriptor");
        if (statement.kind == StatementKind::Open && !cursor.dynamic)
            return fail(codes::syntaxError, "cursor " + statement.name + " is declared FOR SELECT, which names its "
                                                "host variables itself: OPEN it without USING");
        // FOR :name: the name's variable goes first (after a connection's),
        // as for an OPEN with host variables.
        if (statement.kind == StatementKind::Open)
            if (Status status = heldNameFirst(c, cursor); !status.ok()) return status;
        if (Status status = compileDescriptorUse(
                c, cursor.section, statement.kind == StatementKind::Open ? callOpenDescriptor : callFetchDescriptor,
                statement.kind == StatementKind::Fetch);
            !status.ok())
            return status;
        return onCursorConnection(c, cursor);
    }
    if (statement.kind == StatementKind::Fetch && statement.moves) {
        if (Status status = compileScrollFetch(c, cursor); !status.ok()) return status;
        return onCursorConnection(c, cursor);
    }
    const bool sqldaFetch = statement.kind == StatementKind::Fetch &&
                            std::find(statement.sqlda.begin(), statement.sqlda.end(), true) != statement.sqlda.end();
    if (statement.kind == StatementKind::Open && statement.openUsing && !cursor.dynamic)
        return fail(codes::syntaxError, "cursor " + statement.name + " is declared FOR SELECT, which names its host "
                                            "variables itself: OPEN it without USING");
    if (cursor.dynamic && statement.kind == StatementKind::Open) {
        // The OPEN's own USING gives the prepared statement's values; a
        // statement name held in a variable goes before them.
        if (Status status = heldNameFirst(c, cursor); !status.ok()) return status;
        addCall(c, callOpen, false);
    } else if (cursor.dynamic && statement.kind == StatementKind::Fetch) {
        addCall(c, callFetch, true);
    } else if (sqldaFetch) {
        addCall(c, callFetch, true);
    } else if (statement.kind == StatementKind::Open) {
        if (cursor.entryCount > c.tokensAllocated)
            return fail(codes::statementTooLong, "cursor " + statement.name + " has more host variables than the "
                                                 "precompiler's token array holds");
        const auto first = cursorEntries_.begin() + std::ptrdiff_t(cursor.firstEntry);
        c.compiled.tokens.assign(first, first + cursor.entryCount);
        // AT :name OPEN: the name's entry stays, first.
        if (statement.connectionRef >= 0) {
            if (cursor.entryCount + 1 > c.tokensAllocated)
                return fail(codes::statementTooLong, "cursor " + statement.name +
                                                         " has more host variables than "
                                                         "the precompiler's token array holds");
            c.compiled.tokens.insert(c.compiled.tokens.begin(),
                                     {c.references[std::size_t(statement.connectionRef)].id, uint32_t(RefRole::Input)});
        }
        c.section.inputs = sections_.section(cursor.section).inputs;
        addCall(c, callOpen, false);
    } else if (statement.kind == StatementKind::Fetch) {
        if (cursor.checkedLater)
            checkFetchLater(c, statement.name);
        else if (Status status = checkOutputs(c.section.outputs, columnLists_[cursor.resultColumns]); !status.ok())
            return status.error();
        if (Status status = giveOutputs(cursor.section, c.section.outputs); !status.ok()) return status.error();
        addCall(c, callFetch, true);
    } else {
        addCall(c, callClose, false);
    }
    return onCursorConnection(c, cursor);
}

// The OPEN of a cursor declared FOR :name: the name's variable goes first
// among its inputs (after a connection's), as the cursor's own section
// recorded it.
Status Session::heldNameFirst(Compilation& c, const CursorState& cursor) {
    if (cursor.entryCount == 0) return {};
    if (c.compiled.tokens.size() + 1 > c.tokensAllocated)
        return fail(codes::statementTooLong, "cursor " + c.statement.name +
                                                 " has more host variables than the precompiler's token array holds");
    const std::ptrdiff_t at = c.statement.connectionRef == 0 ? 1 : 0;
    c.compiled.tokens.insert(c.compiled.tokens.begin() + at, cursorEntries_[cursor.firstEntry]);
    c.section.inputs.insert(c.section.inputs.begin(), sections_.section(cursor.section).inputs.front());
    return {};
}

// AT conn DECLARE: the cursor's statements run there unless one names a
// connection itself.
Status Session::onCursorConnection(Compilation& c, const CursorState& cursor) {
    if (cursor.connection.empty() || c.statement.namesConnection()) return {};
    Outcome<uint16_t> at = addAtSection(c, c.compiled.section, &cursor.connection);
    if (!at.ok()) return at.error();
    c.compiled.section = at.value();
    return {};
}

// FETCH PRIOR, FIRST, LAST, ABSOLUTE n and RELATIVE n: a call type each.
// A host variable's n goes in the input SQLDA, on the cursor's section; a
// literal n needs a section of the FETCH's own that holds it.
Status Session::compileScrollFetch(Compilation& c, CursorState& cursor) {
    const ParsedStatement& statement = c.statement;
    if (!cursor.scroll)
        return fail(codes::scrollNotDeclared, "cursor " + statement.name + " is not declared SCROLL: FETCH PRIOR, "
                                              "FIRST, LAST, ABSOLUTE and RELATIVE need DECLARE " + statement.name +
                                              " SCROLL CURSOR");
    if (std::find(statement.sqlda.begin(), statement.sqlda.end(), true) == statement.sqlda.end()) {
        if (cursor.checkedLater)
            checkFetchLater(c, statement.name);
        else if (Status status = checkOutputs(c.section.outputs, columnLists_[cursor.resultColumns]); !status.ok())
            return status.error();
        if (Status status = giveOutputs(cursor.section, c.section.outputs); !status.ok()) return status.error();
    }
    uint32_t callType = callFetchPrior;
    switch (statement.orientation) {
    case Orientation::Next:
    case Orientation::Prior: callType = callFetchPrior; break;
    case Orientation::First: callType = callFetchFirst; break;
    case Orientation::Last: callType = callFetchLast; break;
    case Orientation::Absolute: callType = callFetchAbsolute; break;
    case Orientation::Relative: callType = callFetchRelative; break;
    }
    const bool counted = statement.orientation == Orientation::Absolute || statement.orientation == Orientation::Relative;
    if (counted && statement.countFromVariable) {
        const db::HostVariable& n = c.section.inputs.front();
        if (n.sqlType != 496 && n.sqlType != 500)
            return fail(codes::typeMismatch, "the n of FETCH ABSOLUTE or RELATIVE is an int, long int or short, "
                                             "not host variable " + n.name);
    }
    if (counted && !statement.countFromVariable) {
        if (statement.orientation == Orientation::Absolute && statement.count == 0)
            return fail(codes::invalidCallArgument, "FETCH ABSOLUTE 0 names no row: rows count from 1, and from the "
                                                    "end from -1");
        c.section.kind = db::SectionKind::ScrollFetch;
        c.section.sql = std::to_string(statement.count);
        c.section.cursorName = statement.name;
        addCall(c, callType, true);
        return placeSection(c);
    }
    addCall(c, callType, true);
    return {};
}

// PREPARE runs on the statement's section; a text written in the
// statement travels in a section of its own that names it.  A name held in
// a host variable: a section of the statement's own, which the run-time
// reads the name through (and, for a written text, the text).
Status Session::compilePrepare(Compilation& c) {
    if (c.statement.preparedAs)
        if (Status status = checkPreparedAs(c); !status.ok()) return status;
    if (c.statement.statementRef >= 0) {
        holdStatementName(c);
        if (!c.statement.literalText) c.section.sql.clear();
        if (c.statement.literalText) addCall(c, callPrepare, false);
        else addTextCall(c, callPrepare, false);
        return placeSection(c);
    }
    Outcome<PreparedState*> prepared = preparedNamed(c.statement.name, c.text, c.line);
    if (!prepared.ok()) return prepared.error();
    c.compiled.section = prepared.value()->section;
    if (c.statement.literalText) {
        c.section.kind = db::SectionKind::PreparedText;
        // The run-time finds the statement's section by the name it holds.
        c.section.cursorName = sections_.section(prepared.value()->section).cursorName;
        addCall(c, callPrepare, false);
        return placeSection(c);
    }
    addTextCall(c, callPrepare, false);
    return {};
}

// PREPARE s (type, ...) AS statement is PostgreSQL's, and its statement is
// written in the source: checked here as a static statement is, prepared
// as the run-time will prepare it.  A statement over a table the program
// creates further down is checked when the PREPARE runs.
Status Session::checkPreparedAs(Compilation& c) {
    const std::string named = c.statement.name.empty() ? std::string("PREPARE :name") : "PREPARE " + c.statement.name;
    if (std::string why = connection_->whyNoPreparedAs(); !why.empty())
        return fail(codes::unsupportedStatement, named + " ... AS is written as PostgreSQL prepares statements; " + why);
    auto prepared = checking().prepare(c.section.sql);
    if (prepared.ok()) return {};
    Failure failure = databaseFailure(prepared.error());
    if (!missingProgramTables(c, failure).empty()) return {};
    failure.message = named + ": " + failure.message;
    return failure;
}

// EXECUTE and DESCRIBE of a prepared statement run on its section.
Status Session::compilePreparedUse(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    const bool describe = statement.kind == StatementKind::Describe;
    if (statement.statementRef >= 0) {
        // With SQL descriptors the use section names no statement (0): the
        // name's variable comes first in its inputs.
        if (statement.usesSqlDescriptor()) {
            c.section.inputs.insert(c.section.inputs.begin(), c.variables[std::size_t(statement.statementRef)]);
            return compileDescriptorUse(c, 0, describe ? callDescribeDescriptor : callExecuteDescriptor, !describe);
        }
        // Its section holds the name's variable; the literals would need
        // one of their own.
        if (!statement.usingValues.empty())
            return fail(codes::unsupportedStatement, "a statement name held in a host variable takes its USING "
                                                     "values as host variables: put the literals in host variables, "
                                                     "or write the name");
        holdStatementName(c);
        addCall(c, describe ? callDescribe : callExecutePrepared, !describe);
        return placeSection(c);
    }
    auto known = prepared_.find(statementKey(statement.name));
    if (known == prepared_.end())
        return fail(codes::statementNotPrepared, "statement " + statement.name + " is not prepared: PREPARE " +
                                                     statement.name + " FROM :text must come before " +
                                                     (describe ? "DESCRIBE" : "it"));
    c.compiled.section = known->second.section;
    if (statement.usesSqlDescriptor())
        return compileDescriptorUse(c, known->second.section, describe ? callDescribeDescriptor : callExecuteDescriptor,
                                    !describe);
    if (!statement.usingValues.empty()) {
        // The literals travel in a section of their own that names the
        // statement's, as a PREPARE's written text does.
        c.section.kind = db::SectionKind::PreparedValues;
        c.section.sql = statement.usingValues;
        c.section.cursorName = sections_.section(known->second.section).cursorName;
        addCall(c, callExecutePrepared, true);
        return placeSection(c);
    }
    addCall(c, describe ? callDescribe : callExecutePrepared, !describe);
    return {};
}

// DEALLOCATE s runs on s's section, which a PREPARE or a cursor's DECLARE
// written before it made; DEALLOCATE ALL on the connection, without one.
Status Session::compileDeallocate(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (statement.kind == StatementKind::DeallocateAll) {
        addCall(c, callDeallocateAll, false);
        return {};
    }
    if (statement.statementRef >= 0) {
        holdStatementName(c);
        addCall(c, callDeallocate, false);
        return placeSection(c);
    }
    auto known = prepared_.find(statementKey(statement.name));
    if (known == prepared_.end())
        return fail(codes::statementNotPrepared, "statement " + statement.name + " is not prepared: DEALLOCATE " +
                                                     statement.name + " names a PREPARE written before it");
    c.compiled.section = known->second.section;
    addCall(c, callDeallocate, false);
    return {};
}

// UPDATE or DELETE ... WHERE CURRENT OF: checked against its cursor, and
// against the database as the backend runs it (checkSection).
Status Session::compilePositioned(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    Outcome<CursorState*> known = declaredCursor(statement.name, "DECLARE it FOR UPDATE");
    if (!known.ok()) return known.error();
    const CursorState& cursor = *known.value();
    if (!cursor.forUpdate)
        return fail(codes::cursorNotUpdatable, "cursor " + statement.name +
                                                   " is not declared FOR UPDATE: add FOR UPDATE [OF columns] to its "
                                                   "SELECT");
    if (cursor.table != statement.table)
        return fail(codes::cursorNotUpdatable,
                    "cursor " + statement.name + " reads table " + cursor.table + ", not " + statement.table);
    if (!cursor.columns.empty())
        for (const std::string& column : statement.columns)
            if (std::find(cursor.columns.begin(), cursor.columns.end(), column) == cursor.columns.end())
                return fail(codes::cursorNotUpdatable, "column " + column + " is not in the FOR UPDATE OF list of "
                                                       "cursor " + statement.name + ": add it there");
    std::vector<std::string> waitsFor;
    if (Status status = checkSection(checking(), c.section, checkOptions()); !status.ok()) {
        waitsFor = missingProgramTables(c, status.error());
        if (waitsFor.empty()) return status.error();
        c.section.readOnly = false;
    }
    addCall(c, callExecutePositioned, true);
    if (Status status = placeSection(c); !status.ok()) return status;
    if (!waitsFor.empty()) checkLater(c, std::move(waitsFor), c.compiled.section);
    return {};
}

// SAVEPOINT, RELEASE and ROLLBACK TO: a section each, run by the
// run-time as the transaction commands they are.
Status Session::compileSavepoint(Compilation& c) {
    addCall(c, callExecute, false);
    return placeSection(c);
}

// CALL, where the database has procedures.  The procedure's parameter
// modes come from the catalog; each INOUT argument's host variable stands
// in the output list too (its entries appended to the precompiler's),
// since the values come back as the one row CALL gives.
Status Session::compileCall(Compilation& c) {
    const ParsedStatement& statement = c.statement;
    if (std::string why = connection_->whyNoProcedures(); !why.empty())
        return fail(codes::unsupportedStatement, "CALL " + statement.name + ": " + why);
    auto found = connection_->procedureParameterModes(statement.name, statement.argumentRefs.size());
    if (!found.ok()) return databaseFailure(found.error());
    if (!found->has_value())
        return fail(codes::routineNotFound, "the database has no procedure " + statement.name + " of " +
                                                std::to_string(statement.argumentRefs.size()) +
                                                " argument(s): create it, or correct the name");
    const std::vector<db::ParameterMode>& mode = **found;
    std::vector<TokenEntry> outputs;
    for (std::size_t i = 0; i < mode.size(); ++i) {
        if (mode[i] == db::ParameterMode::In) continue;
        if (mode[i] != db::ParameterMode::InOut)
            return fail(codes::unsupportedStatement, "procedure " + statement.name + " has an OUT or VARIADIC "
                                                     "parameter: CALL takes IN and INOUT parameters");
        const int ref = statement.argumentRefs[i];
        if (ref < 0)
            return fail(codes::syntaxError, "argument " + std::to_string(i + 1) + " of " + statement.name +
                                                " is INOUT: give it a host variable to come back into");
        const int indicator = statement.argumentIndicators[i];
        outputs.push_back({c.references[std::size_t(ref)].id, uint32_t(indicator >= 0 ? RefRole::OutputWithIndicator
                                                                                       : RefRole::Output)});
        if (indicator >= 0) outputs.push_back({c.references[std::size_t(indicator)].id, uint32_t(RefRole::Indicator)});
        // The argument's place in the input list: the input references
        // before it.
        std::size_t inputIndex = 0;
        for (int k = 0; k < ref; ++k)
            if (statement.roles[std::size_t(k)] == RefRole::Input ||
                statement.roles[std::size_t(k)] == RefRole::InputWithIndicator)
                ++inputIndex;
        if (inputIndex >= c.section.inputs.size())
            return fail(codes::syntaxError, "argument " + std::to_string(i + 1) + " of " + statement.name +
                                                " is INOUT: give it a host variable to come back into");
        db::HostVariable variable = c.section.inputs[inputIndex];
        c.section.outputs.push_back(variable);
    }
    if (c.compiled.tokens.size() + outputs.size() > c.tokensAllocated)
        return fail(codes::statementTooLong, "CALL " + statement.name + " has more host variables than the "
                                             "precompiler's token array holds");
    c.compiled.tokens.insert(c.compiled.tokens.end(), outputs.begin(), outputs.end());
    if (Status status = checkSection(checking(), c.section); !status.ok()) return status.error();
    c.section.readOnly = false;
    addCall(c, callExecute, false);
    return placeSection(c);
}

// EXECUTE IMMEDIATE 'text' keeps its text in its section, where the
// run-time finds it when no sqlasets handed one over.
Status Session::compileExecuteImmediate(Compilation& c) {
    if (Status status = placeSection(c); !status.ok()) return status;
    if (c.statement.literalText) addCall(c, callExecuteImmediate, true);
    else addTextCall(c, callExecuteImmediate, true);
    return {};
}

}  // namespace vantor::services
