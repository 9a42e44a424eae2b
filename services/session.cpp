// The session's statement side: host-variable declarations and the
// compilation of one statement into its task list.
#include "services/session.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "interface/code_table.h"
#include "interface/codes.h"
#include "interface/sql_scanner.h"
#include "services/checker.h"
#include "services/host_types.h"
#include "services/suggestions.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// The first literal of the text in a form the database does not read, as a
// refusal; none when every literal is one it reads.
std::optional<Failure> unreadLiteral(std::string_view text, const db::Connection& connection) {
    // Every literal has a quote or a '$'.
    if (text.find('\'') == std::string_view::npos && text.find('$') == std::string_view::npos) return std::nullopt;
    // The walk goes run by run, so a quote or '$' outside a literal, which the quick search above
    // lets through, is passed over by its region.
    sql::Scanner scanner(text);
    sql::Run run;
    while (scanner.next(run)) {
        if (run.region != sql::Region::Literal) continue;
        const sql::LiteralForm form = sql::literalForm(text, run);
        if (form == sql::LiteralForm::Plain || form == sql::LiteralForm::Hex) continue;
        // The connection is asked only once such a literal turns up. An empty reason means it
        // reads these forms, and as that holds for the whole text the walk ends here without
        // looking at later literals.
        std::string why = connection.whyNoPostgresLiterals();
        if (why.empty()) return std::nullopt;
        // The message quotes at most 40 characters: a literal of 52 shows its first 40 and then
        // "...", one of exactly 40 is shown whole without the dots.
        std::string_view literal = text.substr(run.begin, std::min<std::size_t>(run.end - run.begin, 40));
        return fail(codes::syntaxError, "the literal " + std::string(literal) +
                                            (literal.size() < run.end - run.begin ? "..." : "") +
                                            " is written as PostgreSQL writes literals; " + why);
    }
    return std::nullopt;
}

}  // namespace

// Takes the connection and the setup's strings over by move; `package_` gets only its own fields,
// while sections gather in `sections_`. `programId_` is the caller's buffer, not owned here, so it
// must outlive whatever writes through it.
Session::Session(std::unique_ptr<db::Connection> connection, SessionSetup setup)
    : connection_(std::move(connection)), alias_(std::move(setup.alias)), bindFileName_(std::move(setup.bindFileName)) {
    package_.programName = std::move(setup.programName);
    package_.token = std::move(setup.token);
    package_.options = setup.options;
    package_.sourcePath = std::move(setup.sourcePath);
    blockingGiven_ = setup.blockingGiven;
    sourceName_ = std::move(setup.sourceName);
    contentToken_ = setup.contentToken;
    programId_ = setup.programId;
    programTables_.createdAhead(std::move(setup.tablesCreatedAhead));
}

// The result of the rollback is dropped because a destructor has no caller to report it to. Only a
// transaction on `connection_` is undone here; a schema copy just goes with its own connection.
Session::~Session() {
    // A session dropped without finish (a second sqlainit, the end of the
    // process) leaves the database as it was.
    if (connection_ && connection_->inTransaction()) (void)connection_->rollback();
}

// Resolves array names first, then checks the type, then compares with an earlier declaration of
// the same name, and records the variable in every case. A failure is thus both returned now and
// kept in the record, where compileAccepted finds it when a statement refers to the name.
Status Session::declare(std::string_view name, uint16_t sqlType, uint16_t length, int32_t id, uint16_t location) {
    DeclaredVariable declared;
    declared.variable.name = std::string(name);
    declared.variable.sqlType = sqlType;
    declared.variable.length = length;
    declared.id = id;
    declared.location = location;
    declared.shape = shapeOf(declared.variable);
    if (holdsBrackets(name) && sqlType != hostType::undeclared) {
        // The first array with a base name wins, as emplace leaves an existing entry alone. A
        // typed «names[21]» with ID 7 gives the entry `names` -> 7, which later untyped mentions
        // of `names` or `names[i]` look up.
        stringArrays_.emplace(std::string(baseName(name)), id);
    } else if (sqlType == hostType::undeclared && holdsBrackets(name)) {
        declareElement(declared);
    } else if (sqlType == hostType::undeclared) {
        // `names` of `char names[100][21]`, registered as «names[21]».
        if (auto array = stringArrays_.find(declared.variable.name); array != stringArrays_.end())
            if (auto registered = variables_.find(array->second); registered != variables_.end()) {
                // The variable and its shape are both taken from the registered array; the
                // parameter `sqlType` stays undeclared, so the comparison with earlier
                // declarations below still treats this as an untyped mention.
                declared.variable = stringArrayNamed(name, registered->second.variable);
                declared.shape = stringArrayShape(registered->second.variable);
            }
    }
    Status failure;
    if (!isKnownHostType(sqlType)) {
        // The text goes into the variable's own `conflict` too, so a statement that uses it is
        // refused even if the caller goes on after this failure.
        declared.conflict = "host variable " + declared.variable.name + " has the SQL type " + std::to_string(sqlType) +
                            ", which the services do not know";
        failure = fail(codes::typeMismatch, declared.conflict);
    }
    // Emplace keeps the ID of the first declaration and never moves it to a later one; `first`
    // points to that entry whether or not this call made it.
    auto [first, inserted] = firstDeclaration_.emplace(declared.variable.name, id);
    if (!inserted) {
        auto earlier = variables_.find(first->second);
        if (earlier != variables_.end()) {
            DeclaredVariable& original = earlier->second;
            // Three cases pass without a failure: a repeat with the same type and length, an
            // untyped repeat of any name, and a typed declaration after an untyped mention. The
            // last leaves the first record undeclared and only marks it, so that compileAccepted
            // can give the better message.
            if (original.variable.sqlType == hostType::undeclared && sqlType != hostType::undeclared) {
                original.declaredLater = true;
            } else if (sqlType != hostType::undeclared && (original.variable.sqlType != sqlType ||
                                                             original.variable.length != length)) {
                // The conflict is written on the first record, not on the new one, because that is
                // the one statements resolve to. Declaring `n` as a 2-byte and then as a 4-byte
                // integer therefore blocks statements after this point that use the first `n`.
                original.conflict = "host variable " + original.variable.name + " is declared twice, as " +
                                    hostTypeName(original.variable.sqlType, original.variable.length) + " and as " +
                                    hostTypeName(sqlType, length) +
                                    "; statements use the first declaration: give one of them another name";
                // Replaces a failure for an unknown type set above: the caller gets one failure,
                // the conflict, while the new record keeps its own text.
                failure = fail(codes::hostVariableConflict, original.conflict);
            }
        }
    }
    // Stored last, since the lookups above must see only earlier declarations. `declared` is moved
    // from here on and must not be read again.
    variables_[id] = std::move(declared);
    return failure;
}

// `:f1[i]`: the element of the array declared as f1 (an array of strings
// by its registered «f1[n]»), typed as one of its elements.
void Session::declareElement(DeclaredVariable& declared) const {
    std::string_view base, index;
    if (!splitElement(declared.variable.name, base, index)) return;
    const db::HostVariable* array = nullptr;
    // Gives a pointer into `variables_`, or null for an ID without a record. It stays good here
    // because nothing is added to the map while the element is worked out.
    auto registeredAs = [&](int32_t id) {
        auto found = variables_.find(id);
        return found != variables_.end() ? &found->second.variable : nullptr;
    };
    // Arrays of strings come first: `names` may also stand in `firstDeclaration_` as an untyped
    // mention, and its typed registration is the one that tells the element's type.
    if (auto strings = stringArrays_.find(std::string(base)); strings != stringArrays_.end())
        array = registeredAs(strings->second);
    else if (auto first = firstDeclaration_.find(std::string(base)); first != firstDeclaration_.end())
        array = registeredAs(first->second);
    // `array` may be null at this point, when the base was never declared; the element's refusal
    // then carries the reason.
    ElementReference element = elementOf(declared.variable.name, array);
    declared.element = element.isElement;
    if (!element.refusal.empty()) {
        // The code tells the two faults apart: a base that is missing or has no type is an
        // undeclared variable, while a typed base that cannot be indexed this way is a misuse of
        // arrays.
        declared.elementCode = array == nullptr || array->sqlType == hostType::undeclared
                                   ? codes::undeclaredHostVariable
                                   : codes::hostArrayMisuse;
        declared.elementRefusal = std::move(element.refusal);
        return;
    }
    if (!element.isElement) return;
    declared.variable = std::move(element.variable);
    // The shape was worked out from the untyped name before the element was known, so it is set to
    // a single value here; otherwise the array checks would go by the old shape.
    declared.shape.kind = ArrayShape::Scalar;
}

// Makes the place where DDL is checked, once per session. A copy becomes what checking() returns;
// without one, checking() stays on the user's connection, and the write transaction begun here
// keeps the DDL from lasting.
Status Session::beginShadowTransaction() {
    if (shadowBegun_) return {};
    // Where no copy is made, the DDL is checked on the database itself
    // without a warning: that database locks no more than it must.
    auto copy = connection_->schemaCopy(alias_);
    // Three results are told apart: a copy, success with a null pointer (the database makes none,
    // so no warning), and an error, which warns and then goes on like the second.
    if (copy && *copy) {
        schemaCopy_ = std::move(*copy);
        shadowBegun_ = true;
        return {};
    }
    if (!copy) {
        // Printed at most once in a session, as `shadowBegun_` is set right after and later calls
        // return at the top.
        std::fprintf(stderr,
                     "vantor services: warning: the schema of database %s cannot be copied (%s): the program's DDL "
                     "is checked in a transaction on the database itself, which keeps other writers waiting until "
                     "the precompilation ends\n",
                     alias_.c_str(), copy.error().message.c_str());
    }
    shadowBegun_ = true;
    // A transaction that is already open serves as the shadow, so no second one is begun inside
    // it.
    if (connection_->inTransaction()) return {};
    if (auto begun = connection_->beginWrite(); !begun.ok()) {
        Failure failure = databaseFailure(begun.error());
        failure.message = "the precompilation cannot begin its transaction: " + failure.message;
        return failure;
    }
    return {};
}

// Section numbers start at 1 and are the count after adding; 0 is left to mean "no section". The
// limit is what uint16_t holds: with 65534 sections one more gets 65535, and the next is refused
// before the cast could wrap it to 0.
Outcome<uint16_t> Session::addSection(const db::Section& section) {
    if (sections_.size() >= 65535)
        return fail(codes::statementTooLong, "the program has more than 65535 sections: split it into several programs");
    if (!sections_.add(section))
        return fail(codes::statementTooLong, "the statement names too many host variables: split it");
    return uint16_t(sections_.size());
}

// The number set here is the statement's own section; for a statement with AT, compileAccepted
// later replaces it by that of the at-section.
Status Session::placeSection(Compilation& c) {
    Outcome<uint16_t> number = addSection(c.section);
    if (!number.ok()) return number.error();
    c.compiled.section = number.value();
    return {};
}

// The first non-empty list is the one that stays: a later FETCH with other variables changes
// nothing, and an empty list does not use up the turn.
Status Session::giveOutputs(uint16_t section, const std::vector<db::HostVariable>& outputs) {
    if (outputs.empty() || sections_.hasOutputs(section)) return {};
    if (!sections_.setOutputs(section, outputs))
        return fail(codes::statementTooLong, "the statement names too many host variables: split it");
    return {};
}

// One more variable at the head of the statement's input SQLDA: its
// allocation counts it, or one is made right after the start.
namespace {
// With tasks start, input 2, call, stop the input becomes 3; with start, call, stop the result is
// start, input 1, call, stop. The allocation has to come before the call that uses it, hence the
// place right after the start. Each call counts one variable more.
void countLeadingInput(std::vector<TaskEntry>& tasks) {
    auto input = std::find_if(tasks.begin(), tasks.end(), [](const TaskEntry& task) { return task.code == taskInputSqlda; });
    if (input != tasks.end()) {
        ++input->value;
        return;
    }
    auto start = std::find_if(tasks.begin(), tasks.end(), [](const TaskEntry& task) { return task.code == taskStart; });
    tasks.insert(start == tasks.end() ? start : start + 1, {taskInputSqlda, 1});
}
}  // namespace

// `statementRef` must be a valid index, so this is only for a statement whose name is held in a
// variable. The cursor name is cleared because the name comes as the first input, and the inputs
// already there move back by one.
void Session::holdStatementName(Compilation& c) const {
    c.section.kind = db::SectionKind::HeldStatement;
    c.section.cursorName.clear();
    c.section.inputs.insert(c.section.inputs.begin(), c.variables[std::size_t(c.statement.statementRef)]);
}

// The tasks must be complete before this call, as a connection name in a variable changes their
// input count. With `connection` given, the name is fixed text and no input is added, whatever the
// statement itself says.
Outcome<uint16_t> Session::addAtSection(Compilation& c, uint16_t target, const std::string* connection) {
    const ParsedStatement& statement = c.statement;
    db::Section section;
    section.kind = db::SectionKind::At;
    section.cursorName = connection != nullptr ? *connection : statement.connection;
    // The target travels as decimal text in the `sql` field: target 7 is stored as "7", and no
    // target as "0".
    section.sql = std::to_string(target);
    section.statement = std::string(c.text);
    section.sourceLine = c.line;
    // A name held in a host variable: the at-section's one input, which
    // the generated code puts first in the statement's input SQLDA.
    if (connection == nullptr && statement.connectionRef >= 0) {
        section.inputs.push_back(c.variables[std::size_t(statement.connectionRef)]);
        countLeadingInput(c.compiled.tasks);
    }
    return addSection(std::move(section));
}

// Finds the name without regard to case, but the section keeps the spelling, text and line of its
// first sight. If the section cannot be added, nothing is remembered under the name.
Outcome<PreparedState*> Session::preparedNamed(const std::string& name, std::string_view text, uint32_t line) {
    auto known = prepared_.find(statementKey(name));
    if (known != prepared_.end()) return &known->second;
    db::Section section;
    section.kind = db::SectionKind::Dynamic;
    section.cursorName = name;
    section.statement = std::string(text);
    section.sourceLine = line;
    Outcome<uint16_t> number = addSection(std::move(section));
    if (!number.ok()) return number.error();
    // The pointer handed out stays valid when more names are added, since an unordered_map does
    // not move its elements when it grows.
    return &prepared_.emplace(statementKey(name), PreparedState{number.value()}).first->second;
}

// Reads the flags as they stand now, so a statement gets the checks in force at its place in the
// text. All three, after start, two SQLDAs, call and stop, make up the eight of
// `maxTasksPerStatement`.
void Session::addChecks(CompiledStatement& compiled, bool canFindNoRow) const {
    if (sqlErrorChecks_) compiled.tasks.push_back({taskSqlErrorCheck, 0});
    if (sqlWarningChecks_) compiled.tasks.push_back({taskSqlWarningCheck, 0});
    if (notFoundChecks_ && canFindNoRow) compiled.tasks.push_back({taskNotFoundCheck, 0});
}

// Passes the statement through a chain of tests of which the first to fail gives the one failure
// reported. If the text has 320 references and 300 arrived in an array of 300, it is too long; if
// 5 are found and 4 arrived in an array of 300, the chain goes on and the parsed roles are
// compared instead.
Outcome<CompiledStatement> Session::compile(std::string_view text, uint32_t line,
                                            const std::vector<TokenEntry>& references, uint32_t tokensAllocated) {
    // Counted for rejected statements too, so that the order follows the text without a shift.
    ++statementOrder_;
    Outcome<ParsedStatement> parsed = parseStatement(text);
    std::optional<Failure> failure;
    // An unknown statement is reported as such before anything is counted;
    // the precompiler's own "STATEMENT TOO LONG" text arrives that way.
    if (!parsed.ok() && parsed.error().sqlcode == codes::unsupportedStatement) {
        failure = parsed.error();
    } else if (std::size_t found = sql::countReferences(text);
               found > references.size() && references.size() >= tokensAllocated) {
        // Only a full token array means references were left out; fewer
        // entries than ':' with room to spare is a quote the two sides read
        // differently, which the comparison with the parse below reports.
        failure = fail(codes::statementTooLong,
                       "the statement has " + std::to_string(found) + " host-variable references but only " +
                           std::to_string(references.size()) +
                           " reached the services (the precompiler passes at most 300): split the statement");
    } else if (!parsed.ok()) {
        failure = parsed.error();
    } else if (std::optional<Failure> refused = unreadLiteral(text, checking())) {
        failure = std::move(refused);
    } else if (parsed->roles.size() != references.size()) {
        // The roles are written into the precompiler's entries one for one;
        // a quote the two sides read differently must not make them index
        // past the entries that arrived.
        failure = fail(codes::syntaxError,
                       "the statement has " + std::to_string(parsed->roles.size()) +
                           " host-variable references but the precompiler found " +
                           std::to_string(references.size()) + ": close every quote the statement opens");
    } else {
        // At this point there is exactly one entry per role, which compileAccepted relies on when
        // it indexes both with the same `k`.
        Outcome<CompiledStatement> compiled = compileAccepted(text, line, parsed.value(), references, tokensAllocated);
        if (compiled.ok()) return compiled;
        failure = compiled.error();
    }
    // Every refusal in this method ends here, and the count is what keeps finish from storing a
    // package that lacks the statement. An accepted statement has returned before.
    ++rejected_;
    addSuggestion(*failure, text, checking());
    return *failure;
}

Outcome<CompiledStatement> Session::compileAccepted(std::string_view text, uint32_t line,
                                                    const ParsedStatement& statement,
                                                    const std::vector<TokenEntry>& references,
                                                    uint32_t tokensAllocated) {
    // The host variables behind the references, checked for their roles.
    std::vector<db::HostVariable> variables;
    // Holds one variable per reference, in the order of the text; each path through the loop
    // either adds one or returns. The handlers index it by reference number (`connectionRef`,
    // `statementRef`), so a skipped entry would shift all that follow.
    variables.reserve(statement.roles.size());
    // Only references that carry data go in here; names, FOR counts and SQLDAs are left out of the
    // array checks. The entries point into `variables_`, which must not change while they are in
    // use.
    std::vector<ShapedReference> shaped;
    shaped.reserve(statement.roles.size());
    for (std::size_t k = 0; k < statement.roles.size(); ++k) {
        auto found = variables_.find(int32_t(references[k].id));
        if (found == variables_.end())
            return fail(codes::undeclaredHostVariable, "the precompiler passed the host-variable ID " +
                                                           std::to_string(references[k].id) +
                                                           ", which it never declared to the services");
        const DeclaredVariable& declared = found->second;
        // Conflicts and element refusals come before the checks by role, so the statement reports
        // the fault of the declaration rather than one that follows from it.
        if (!declared.conflict.empty()) return fail(codes::hostVariableConflict, declared.conflict);
        if (!declared.elementRefusal.empty()) return fail(declared.elementCode, declared.elementRefusal);
        // An element is typed and may have brackets in its name as well, so `element` tells
        // `:f1[i]`, which is fine, from a direct use of the registered «names[21]», which is
        // refused.
        if (holdsBrackets(declared.variable.name) && declared.variable.sqlType != hostType::undeclared &&
            !declared.element)
            return bracketedReference(declared.variable);
        if (statement.holdsConnectionValue(k) || statement.holdsStatementName(k)) {
            if (Status status = checkConnectionVariable(declared.variable, statement.holdsStatementName(k)
                                                                               ? "a statement name"
                                                                               : "a connection name or a database alias");
                !status.ok())
                return status.error();
            variables.push_back(declared.variable);
            continue;
        }
        if (statement.holdsForCount(k)) {
            if (Status status = checkHostVariable(declared.variable, RefRole::Input); !status.ok())
                return status.error();
            // Both tests are needed: an array of integers has the right SQL type, and only its
            // shape shows that it is no single count.
            if ((declared.variable.sqlType != hostType::integer && declared.variable.sqlType != hostType::smallInteger) ||
                declared.shape.kind == ArrayShape::Array)
                return fail(codes::hostArrayMisuse, "FOR :" + declared.variable.name +
                                                        " takes a single integer variable that holds the number of "
                                                        "elements, not " + hostTypeName(declared.variable.sqlType,
                                                                                        declared.variable.length));
            variables.push_back(declared.variable);
            continue;
        }
        if (statement.sqlda[k]) {
            if (Status status = checkSqldaReference(declared.variable); !status.ok()) return status.error();
            variables.push_back(declared.variable);
            continue;
        }
        if (Status status = checkHostVariable(declared.variable, statement.roles[k]); !status.ok()) {
            // Only the text is replaced; the SQLCODE from the check stays.
            if (declared.declaredLater)
                status.error().message = "host variable " + declared.variable.name +
                                         " is used before its declaration: move the declare section up";
            return status.error();
        }
        variables.push_back(declared.variable);
        shaped.push_back({&declared.variable, statement.roles[k], declared.shape});
    }
    // Runs after the loop because it weighs the references of the statement against each other,
    // not one at a time.
    if (Status status = checkArrayReferences(statement, shaped); !status.ok()) return status.error();

    // Holds references to the local `variables` and to the caller's text, statement and entries,
    // so it must not outlive this call. The initializers follow the order of the fields in
    // `Compilation`.
    Compilation c{
        text, line, statement, references, variables, tokensAllocated, makeSection(statement, text, variables), {}};
    c.section.sourceLine = line;
    c.compiled.tasks.reserve(maxTasksPerStatement);
    c.compiled.statementType = statementType(statement);
    c.compiled.tokens = references;
    // The precompiler's entries come back with their role filled in; this is done before the
    // handler runs, so the handler meets entries already marked.
    for (std::size_t k = 0; k < statement.roles.size(); ++k) c.compiled.tokens[k].use = uint32_t(statement.roles[k]);

    Status handled;
    // There is no default: a kind without a case would leave `handled` at its initial success and
    // be accepted with no tasks.
    switch (statement.kind) {
    case StatementKind::BeginDeclareSection:
    case StatementKind::EndDeclareSection:
    case StatementKind::IncludeSqlca:
    case StatementKind::IncludeSqlda:
    case StatementKind::IncludeFile: handled = compileDirective(c); break;
    case StatementKind::Whenever: handled = compileWhenever(c); break;
    case StatementKind::Connect:
    case StatementKind::ConnectExclusive:
    case StatementKind::Disconnect:
    case StatementKind::DisconnectNamed:
    case StatementKind::DisconnectDefault:
    case StatementKind::DisconnectAll:
    case StatementKind::SetConnection: handled = compileConnection(c); break;
    case StatementKind::Commit:
    case StatementKind::Rollback: handled = compileTransactionEnd(c); break;
    case StatementKind::Query:
    case StatementKind::Modify:
    case StatementKind::Definition: handled = compileStatic(c); break;
    case StatementKind::DeclareCursor: handled = compileDeclareCursor(c); break;
    case StatementKind::DeclareStatement: handled = compileDeclareStatement(c); break;
    case StatementKind::Open:
    case StatementKind::Fetch:
    case StatementKind::Close: handled = compileCursorUse(c); break;
    case StatementKind::Prepare: handled = compilePrepare(c); break;
    case StatementKind::Execute:
    case StatementKind::Describe: handled = compilePreparedUse(c); break;
    case StatementKind::Deallocate:
    case StatementKind::DeallocateAll: handled = compileDeallocate(c); break;
    case StatementKind::ExecuteImmediate: handled = compileExecuteImmediate(c); break;
    case StatementKind::Positioned: handled = compilePositioned(c); break;
    case StatementKind::Savepoint:
    case StatementKind::ReleaseSavepoint:
    case StatementKind::RollbackToSavepoint: handled = compileSavepoint(c); break;
    case StatementKind::Call: handled = compileCall(c); break;
    case StatementKind::Setting: handled = compileSetting(c); break;
    case StatementKind::Show: handled = compileShow(c); break;
    case StatementKind::TransactionModes: handled = compileTransactionModes(c); break;
    case StatementKind::PrepareTransaction:
    case StatementKind::CommitPrepared:
    case StatementKind::RollbackPrepared: handled = compileTwoPhase(c); break;
    case StatementKind::CopyOut: handled = compileCopy(c); break;
    case StatementKind::SqlDescriptor: handled = compileSqlDescriptor(c); break;
    }
    if (!handled.ok()) return handled.error();
    // FOR :n: the count is the first of the input SQLDA, before the
    // change's own inputs.
    if (statement.forRef >= 0) countLeadingInput(c.compiled.tasks);
    // AT connection: the statement runs through a section of its own that
    // names the connection and the statement's own section.
    if (statement.namesConnection() && runsAtConnection(statement.kind)) {
        // Comes after the handler, which sets the section named as target; if that is 7 and the
        // new one gets 8, the statement returns 8, whose text is "7". The connection's variable is
        // counted after the FOR count: three inputs with both become 4, then 5.
        Outcome<uint16_t> at = addAtSection(c, c.compiled.section);
        if (!at.ok()) return at.error();
        c.compiled.section = at.value();
    }
    return std::move(c.compiled);
}

}  // namespace vantor::services
