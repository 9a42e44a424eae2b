// The session's statement side: host-variable declarations and the
// compilation of one statement into its task list.
#include "services/session.h"

#include <utility>

#include "db/sqlcodes.h"
#include "interface/codes.h"
#include "services/checker.h"
#include "services/host_types.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

int count(const std::vector<db::HostVariable>& variables) { return int(variables.size()); }

}  // namespace

Session::Session(std::unique_ptr<db::Connection> connection, SessionSetup setup)
    : connection_(std::move(connection)), bindFileName_(std::move(setup.bindFileName)) {
    package_.programName = std::move(setup.programName);
    package_.token = std::move(setup.token);
    package_.options = setup.options;
}

Session::~Session() {
    // A session dropped without finish (a second sqlainit, the end of the
    // process) leaves the database as it was.
    if (connection_ && connection_->inTransaction()) (void)connection_->rollback();
}

std::optional<Failure> Session::declare(std::string_view name, uint16_t sqlType, uint16_t length, int32_t id,
                                        uint16_t location) {
    DeclaredVariable declared;
    declared.variable.name = std::string(name);
    declared.variable.sqlType = sqlType;
    declared.variable.length = length;
    declared.id = id;
    declared.location = location;
    std::optional<Failure> failure;
    if (!isKnownHostType(sqlType)) {
        declared.conflict = "host variable " + declared.variable.name + " has the SQL type " + std::to_string(sqlType) +
                            ", which the services do not know";
        failure = fail(codes::typeMismatch, declared.conflict);
    }
    auto [first, inserted] = firstDeclaration_.emplace(declared.variable.name, id);
    if (!inserted) {
        auto earlier = variables_.find(first->second);
        if (earlier != variables_.end()) {
            DeclaredVariable& original = earlier->second;
            if (original.variable.sqlType == hostType::undeclared && sqlType != hostType::undeclared) {
                original.declaredLater = true;
            } else if (sqlType != hostType::undeclared && (original.variable.sqlType != sqlType ||
                                                             original.variable.length != length)) {
                original.conflict = "host variable " + original.variable.name + " is declared twice, as " +
                                    hostTypeName(original.variable.sqlType, original.variable.length) + " and as " +
                                    hostTypeName(sqlType, length) +
                                    "; statements use the first declaration: give one of them another name";
                failure = fail(codes::hostVariableConflict, original.conflict);
            }
        }
    }
    variables_[id] = std::move(declared);
    return failure;
}

std::optional<Failure> Session::beginShadowTransaction() {
    if (connection_->inTransaction()) return std::nullopt;
    if (auto begun = connection_->beginWrite(); !begun.ok()) {
        Failure failure = databaseFailure(begun.error());
        failure.message = "the precompilation cannot begin its transaction: " + failure.message;
        return failure;
    }
    return std::nullopt;
}

Outcome<uint16_t> Session::addSection(db::Section section) {
    if (package_.sections.size() >= 65535)
        return fail(codes::statementTooLong, "the program has more than 65535 sections: split it into several programs");
    section.number = uint16_t(package_.sections.size() + 1);
    package_.sections.push_back(std::move(section));
    return uint16_t(package_.sections.size());
}

Outcome<PreparedState*> Session::preparedNamed(const std::string& name, std::string_view text, uint32_t line) {
    auto known = prepared_.find(name);
    if (known != prepared_.end()) return &known->second;
    db::Section section;
    section.kind = db::SectionKind::Dynamic;
    section.cursorName = name;
    section.statement = std::string(text);
    section.sourceLine = line;
    Outcome<uint16_t> number = addSection(std::move(section));
    if (!number.ok()) return number.error();
    return &prepared_.emplace(name, PreparedState{number.value(), {}}).first->second;
}

void Session::addChecks(CompiledStatement& compiled, bool canFindNoRow) const {
    if (sqlErrorChecks_) compiled.tasks.push_back({taskSqlErrorCheck, 0});
    if (sqlWarningChecks_) compiled.tasks.push_back({taskSqlWarningCheck, 0});
    if (notFoundChecks_ && canFindNoRow) compiled.tasks.push_back({taskNotFoundCheck, 0});
}

Outcome<CompiledStatement> Session::compile(std::string_view text, uint32_t line,
                                            const std::vector<TokenEntry>& references, uint32_t tokensAllocated) {
    Outcome<ParsedStatement> parsed = parseStatement(text);
    std::optional<Failure> failure;
    // An unknown statement is reported as such before anything is counted;
    // the precompiler's own "STATEMENT TOO LONG" text arrives that way.
    if (!parsed.ok() && parsed.error().sqlcode == codes::unsupportedStatement) {
        failure = parsed.error();
    } else if (std::size_t found = countReferences(text); found > references.size()) {
        failure = fail(codes::statementTooLong,
                       "the statement has " + std::to_string(found) + " host-variable references but only " +
                           std::to_string(references.size()) +
                           " reached the services (the precompiler passes at most 300): split the statement");
    } else if (!parsed.ok()) {
        failure = parsed.error();
    } else if (parsed->roles.size() != references.size()) {
        // The roles are written into the precompiler's entries one for one;
        // a quote the two sides read differently must not make them index
        // past the entries that arrived.
        failure = fail(codes::syntaxError,
                       "the statement has " + std::to_string(parsed->roles.size()) +
                           " host-variable references but the precompiler found " +
                           std::to_string(references.size()) + ": close every quote the statement opens");
    } else {
        Outcome<CompiledStatement> compiled = compileAccepted(text, line, parsed.value(), references, tokensAllocated);
        if (compiled.ok()) return compiled;
        failure = compiled.error();
    }
    ++rejected_;
    return *failure;
}

Outcome<CompiledStatement> Session::compileAccepted(std::string_view text, uint32_t line,
                                                    const ParsedStatement& statement,
                                                    const std::vector<TokenEntry>& references,
                                                    uint32_t tokensAllocated) {
    // The host variables behind the references, checked for their roles.
    std::vector<db::HostVariable> variables;
    variables.reserve(statement.roles.size());
    for (std::size_t k = 0; k < statement.roles.size(); ++k) {
        auto found = variables_.find(int32_t(references[k].id));
        if (found == variables_.end())
            return fail(codes::undeclaredHostVariable, "the precompiler passed the host-variable ID " +
                                                           std::to_string(references[k].id) +
                                                           ", which it never declared to the services");
        const DeclaredVariable& declared = found->second;
        if (!declared.conflict.empty()) return fail(codes::hostVariableConflict, declared.conflict);
        if (statement.sqlda[k]) {
            if (auto problem = checkSqldaReference(declared.variable)) return *problem;
            variables.push_back(declared.variable);
            continue;
        }
        if (auto problem = checkHostVariable(declared.variable, statement.roles[k])) {
            if (declared.declaredLater)
                problem->message = "host variable " + declared.variable.name +
                                   " is used before its declaration: move the declare section up";
            return *problem;
        }
        variables.push_back(declared.variable);
    }

    CompiledStatement compiled;
    compiled.tasks.reserve(maxTasksPerStatement);
    compiled.statementType = statementType(statement);
    compiled.tokens = references;
    for (std::size_t k = 0; k < statement.roles.size(); ++k) compiled.tokens[k].use = uint32_t(statement.roles[k]);
    db::Section section = makeSection(statement, text, variables);
    section.sourceLine = line;
    auto& tasks = compiled.tasks;
    auto sqlCall = [&](uint32_t callType, bool canFindNoRow) {
        tasks.push_back({taskStart, 0});
        if (!section.inputs.empty() && callType != callFetch)
            tasks.push_back({taskInputSqlda, uint32_t(count(section.inputs))});
        if (!section.outputs.empty()) tasks.push_back({taskOutputSqlda, uint32_t(count(section.outputs))});
        tasks.push_back({taskCall, callType});
        tasks.push_back({taskStop, 0});
        addChecks(compiled, canFindNoRow);
    };

    switch (statement.kind) {
    case StatementKind::BeginDeclareSection: tasks.push_back({taskDeclareSection, 0}); break;
    case StatementKind::EndDeclareSection: tasks.push_back({taskDeclareSection, 1}); break;
    case StatementKind::IncludeSqlca: tasks.push_back({taskInclude, includePrologue}); break;
    case StatementKind::IncludeSqlda: tasks.push_back({taskInclude, 0}); break;
    case StatementKind::IncludeFile:
        // The include task counts its start from 1.
        tasks.push_back({taskIncludeFile, packPlace(statement.place.offset + 1, statement.place.length)});
        break;
    case StatementKind::Whenever: {
        bool checks = !statement.continues;
        if (statement.condition == Condition::SqlError) sqlErrorChecks_ = checks;
        if (statement.condition == Condition::SqlWarning) sqlWarningChecks_ = checks;
        if (statement.condition == Condition::NotFound) notFoundChecks_ = checks;
        break;
    }
    case StatementKind::Connect:
    case StatementKind::ConnectExclusive:
        tasks.push_back({statement.kind == StatementKind::Connect ? taskStartShared : taskStartExclusive,
                         packPlace(statement.place.offset, statement.place.length)});
        addChecks(compiled, false);
        break;
    case StatementKind::Disconnect:
        tasks.push_back({taskStopDatabase, 0});
        addChecks(compiled, false);
        break;
    case StatementKind::Commit:
    case StatementKind::Rollback:
        sqlCall(statement.kind == StatementKind::Commit ? callCommit : callRollback, false);
        break;
    case StatementKind::Query:
    case StatementKind::Modify:
    case StatementKind::Definition: {
        if (statement.kind == StatementKind::Definition)
            if (auto problem = beginShadowTransaction()) return *problem;
        if (auto problem = checkSection(*connection_, section)) return *problem;
        // The tasks are made from the section before it moves into the package.
        sqlCall(callExecute, statement.kind != StatementKind::Definition);
        Outcome<uint16_t> number = addSection(std::move(section));
        if (!number.ok()) return number.error();
        compiled.section = number.value();
        break;
    }
    case StatementKind::DeclareCursor: {
        auto known = cursors_.find(statement.name);
        if (known != cursors_.end())
            return fail(codes::cursorState, "cursor " + statement.name + " is already declared at line " +
                                                std::to_string(known->second.line) + ": give this one another name");
        CursorState cursor;
        cursor.line = line;
        if (!statement.target.empty()) {
            Outcome<PreparedState*> prepared = preparedNamed(statement.target, text, line);
            if (!prepared.ok()) return prepared.error();
            PreparedState& over = *prepared.value();
            if (!over.cursor.empty())
                return fail(codes::cursorState, "statement " + statement.target + " has the cursor " + over.cursor +
                                                    " already: prepare the text a second time under another name");
            over.cursor = statement.name;
            package_.sections[over.section - 1].withHold = statement.withHold;
            cursor.section = over.section;
            cursor.dynamic = true;
            cursors_.emplace(statement.name, std::move(cursor));
            compiled.section = over.section;
            break;
        }
        for (std::size_t k = 0; k < statement.roles.size(); ++k) cursor.entries.push_back(compiled.tokens[k]);
        std::optional<Failure> problem = checkSection(*connection_, section, {}, &cursor.columns);
        if (!problem) {
            Outcome<uint16_t> number = addSection(std::move(section));
            if (!number.ok()) problem = number.error();
            else cursor.section = number.value();
        }
        cursors_.emplace(statement.name, std::move(cursor));
        if (problem) return *problem;
        compiled.section = cursors_[statement.name].section;
        break;
    }
    case StatementKind::Open:
    case StatementKind::Fetch:
    case StatementKind::Close: {
        auto known = cursors_.find(statement.name);
        if (known == cursors_.end())
            return fail(codes::cursorState, "cursor " + statement.name +
                                                " is not declared: DECLARE it before the statements that use it");
        CursorState& cursor = known->second;
        if (cursor.section == 0)
            return fail(codes::cursorState, "cursor " + statement.name + " was refused where it is declared (line " +
                                                std::to_string(cursor.line) + ")");
        compiled.section = cursor.section;
        const bool sqldaFetch = statement.kind == StatementKind::Fetch && !statement.sqlda.empty() && statement.sqlda[0];
        if (statement.kind == StatementKind::Open && statement.openUsing && !cursor.dynamic)
            return fail(codes::syntaxError, "cursor " + statement.name + " is declared FOR SELECT, which names its host "
                                                "variables itself: OPEN it without USING");
        if (cursor.dynamic && statement.kind == StatementKind::Open) {
            // The OPEN's own USING gives the prepared statement's values.
            sqlCall(callOpen, false);
        } else if (cursor.dynamic && statement.kind == StatementKind::Fetch) {
            sqlCall(callFetch, true);
        } else if (sqldaFetch) {
            sqlCall(callFetch, true);
        } else if (statement.kind == StatementKind::Open) {
            if (cursor.entries.size() > tokensAllocated)
                return fail(codes::statementTooLong, "cursor " + statement.name + " has more host variables than the "
                                                     "precompiler's token array holds");
            compiled.tokens = cursor.entries;
            section.inputs = package_.sections[cursor.section - 1].inputs;
            sqlCall(callOpen, false);
        } else if (statement.kind == StatementKind::Fetch) {
            if (auto problem = checkOutputs(section.outputs, cursor.columns)) return *problem;
            db::Section& stored = package_.sections[cursor.section - 1];
            if (stored.outputs.empty()) stored.outputs = section.outputs;
            sqlCall(callFetch, true);
        } else {
            sqlCall(callClose, false);
        }
        break;
    }
    case StatementKind::Prepare: {
        Outcome<PreparedState*> prepared = preparedNamed(statement.name, text, line);
        if (!prepared.ok()) return prepared.error();
        compiled.section = prepared.value()->section;
        tasks.push_back({taskStart, 0});
        tasks.push_back({taskStatementText, references[0].id});
        tasks.push_back({taskCall, callPrepare});
        tasks.push_back({taskStop, 0});
        addChecks(compiled, false);
        break;
    }
    case StatementKind::Execute: {
        auto known = prepared_.find(statement.name);
        if (known == prepared_.end())
            return fail(codes::statementNotPrepared, "statement " + statement.name +
                                                         " is not prepared: PREPARE " + statement.name +
                                                         " FROM :text must come before it");
        compiled.section = known->second.section;
        sqlCall(callExecutePrepared, true);
        break;
    }
    case StatementKind::Describe: {
        auto known = prepared_.find(statement.name);
        if (known == prepared_.end())
            return fail(codes::statementNotPrepared, "statement " + statement.name +
                                                         " is not prepared: PREPARE " + statement.name +
                                                         " FROM :text must come before DESCRIBE");
        compiled.section = known->second.section;
        sqlCall(callDescribe, false);
        break;
    }
    case StatementKind::ExecuteImmediate: {
        Outcome<uint16_t> number = addSection(section);
        if (!number.ok()) return number.error();
        compiled.section = number.value();
        tasks.push_back({taskStart, 0});
        tasks.push_back({taskStatementText, references[0].id});
        tasks.push_back({taskCall, callExecuteImmediate});
        tasks.push_back({taskStop, 0});
        addChecks(compiled, true);
        break;
    }
    }
    return compiled;
}

}  // namespace vantor::services
