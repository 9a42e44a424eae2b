// The checks that wait for the program's own DDL (program_tables.h): a
// statement that uses a table the program creates further down in its
// text, or dropped before it, gets its section and tasks at its place, as
// the precompiler writes its code there, and is checked at finish against
// the table as its nearest CREATE TABLE makes it.
#include <algorithm>
#include <cstdio>
#include <unordered_set>

#include "interface/code_table.h"
#include "services/checker.h"
#include "services/session.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

std::unordered_set<std::string> tablesOf(db::Connection& connection) {
    std::unordered_set<std::string> keys;
    if (auto names = connection.tableNames(); names.ok())
        for (const std::string& name : *names) keys.insert(tableKey(name));
    return keys;
}

std::pair<uint32_t, Failure> atLine(uint32_t order, uint32_t line, Failure failure) {
    failure.message = "line " + std::to_string(line) + ": " + failure.message;
    return {order, std::move(failure)};
}

}  // namespace

std::vector<std::string> Session::missingProgramTables(const Compilation& c, const Failure& failure) {
    std::vector<std::string> tables;
    if (failure.sqlcode != codes::unknownTable) return tables;
    for (std::string& name : namesIn(c.section.sql))
        if (programTables_.knows(name) && std::find(tables.begin(), tables.end(), name) == tables.end())
            tables.push_back(std::move(name));
    if (tables.empty()) return tables;
    const std::unordered_set<std::string> there = tablesOf(checking());
    tables.erase(
        std::remove_if(tables.begin(), tables.end(), [&](const std::string& table) { return there.count(table) > 0; }),
        tables.end());
    return tables;
}

void Session::checkLater(const Compilation& c, std::vector<std::string> tables, uint16_t section,
                         const std::string& cursor) {
    DeferredCheck waiting;
    waiting.order = statementOrder_;
    waiting.line = c.line;
    waiting.section = section;
    waiting.tables = std::move(tables);
    waiting.cursor = cursor;
    deferred_.push_back(std::move(waiting));
}

void Session::checkFetchLater(const Compilation& c, const std::string& cursor) {
    DeferredCheck waiting;
    waiting.order = statementOrder_;
    waiting.line = c.line;
    waiting.cursor = cursor;
    waiting.outputs = c.section.outputs;
    deferred_.push_back(std::move(waiting));
}

Status Session::checkWaiting(db::Connection& connection, DeferredCheck& waiting,
                             const std::vector<const ProgramTables::Create*>* creates) {
    db::Section section = sections_.section(waiting.section);
    // A cursor's section holds the INTO list of its first FETCH by now,
    // which is checked at the FETCH's own line.
    if (!waiting.cursor.empty()) section.outputs.clear();
    std::vector<db::ColumnInfo> columns;
    Status status;
    if (creates != nullptr) {
        status = checkWithTables(connection, section, *creates, &columns);
    } else {
        CheckOptions options;
        options.runDefinitions = false;
        status = checkSection(connection, section, options, &columns);
    }
    if (!status.ok()) return status;
    // What the check gives a section at its place, given now.
    if (section.kind == db::SectionKind::UpdateCursor) section.readOnly = false;
    sections_.setReadOnly(waiting.section, section.readOnly);
    if (!waiting.cursor.empty()) {
        auto cursor = cursors_.find(waiting.cursor);
        if (cursor != cursors_.end()) {
            cursor->second.resultColumns = keepColumns(std::move(columns));
            cursor->second.checkedLater = false;
        }
    }
    return {};
}

void Session::checkWaitingWithProgramTables(std::vector<std::pair<uint32_t, Failure>>& failures) {
    for (DeferredCheck& waiting : deferred_) {
        if (waiting.section == 0) continue;
        std::vector<const ProgramTables::Create*> creates;
        for (const std::string& table : waiting.tables)
            if (const ProgramTables::Create* create = programTables_.nearestCreate(table, waiting.order))
                creates.push_back(create);
        if (creates.empty()) continue;
        for (const ProgramTables::Create* create : creates)
            std::fprintf(stderr,
                         "vantor services: warning: line %u: table %s does not exist where the statement stands; "
                         "the program creates it at line %u, and the statement is checked against that CREATE "
                         "TABLE once all of the program's DDL is known\n",
                         unsigned(waiting.line), create->writtenName.c_str(), unsigned(create->line));
        // Each waiting statement meets its own nearest definitions.
        waiting.checked = true;
        Status status = checkWaiting(checking(), waiting, &creates);
        if (!status.ok()) failures.push_back(atLine(waiting.order, waiting.line, status.error()));
    }
}

void Session::checkWaitingWithDatabase(std::vector<std::pair<uint32_t, Failure>>& failures) {
    for (DeferredCheck& waiting : deferred_) {
        if (waiting.section == 0 || waiting.checked) continue;
        for (const std::string& table : waiting.tables)
            if (uint32_t drop = programTables_.dropBefore(table, waiting.order))
                std::fprintf(stderr,
                             "vantor services: warning: line %u: the program drops table %s at line %u, before "
                             "the statement, and creates it nowhere: the statement is checked against the table "
                             "as the database has it\n",
                             unsigned(waiting.line), table.c_str(), unsigned(drop));
        waiting.checked = true;
        if (Status status = checkWaiting(*connection_, waiting, nullptr); !status.ok())
            failures.push_back(atLine(waiting.order, waiting.line, status.error()));
    }
    // A FETCH from a cursor whose columns came only now; one whose cursor
    // failed is said with the cursor.
    for (DeferredCheck& waiting : deferred_) {
        if (waiting.section != 0) continue;
        auto cursor = cursors_.find(waiting.cursor);
        if (cursor == cursors_.end() || cursor->second.checkedLater) continue;
        if (Status status = checkOutputs(waiting.outputs, columnLists_[cursor->second.resultColumns]); !status.ok())
            failures.push_back(atLine(waiting.order, waiting.line, status.error()));
    }
}

}  // namespace vantor::services
