// The checker: see checker.h.
#include "services/checker.h"

#include <cctype>
#include <string>

#include "db/error_sqlcode.h"
#include "interface/code_table.h"
#include "interface/sql_scanner.h"
#include "services/host_types.h"

namespace vantor::services {

namespace codes = vantor::sqlcodes;

namespace {

// The statement as the package keeps it: the precompiler blanked each
// reference's name after its ':', so the names are written back (without
// the qualifiers, which the services never see).
std::string statementText(std::string_view text, const std::vector<db::HostVariable>& references) {
    // The text is copied in pieces: up to and with a ':', then the name, then on from the first
    // character after the blanks. "ID = :      AND X" with the name id becomes "ID = :id AND X".
    std::string result;
    result.reserve(text.size() + 32);
    std::size_t reference = 0, copied = 0;
    sql::forEachReference(text, [&](std::size_t i) {
        if (reference >= references.size()) return;
        result.append(text, copied, i + 1 - copied);
        result += references[reference++].name;
        std::size_t next = i + 1;
        while (next < text.size() && text[next] == ' ') ++next;
        // One blank stands for those skipped, so that the name does not run into the next word.
        // Before ',' or ')' and at the end of the text none is needed.
        if (next > i + 1 && next < text.size() && text[next] != ',' && text[next] != ')') result += ' ';
        copied = next;
    });
    result.append(text, copied);
    // Trimmed in place: the statement is kept once per section.
    // The blanks are " \t\n\v\f\r", tested by hand rather than searched
    // for in a set at every character.
    auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    std::size_t end = result.size();
    while (end > 0 && blank(result[end - 1])) --end;
    // A text of blanks alone ends here. Past this point some character is not blank, which is what
    // stops the loop below without a bound.
    if (end == 0) return {};
    result.erase(end);
    std::size_t first = 0;
    while (blank(result[first])) ++first;
    result.erase(0, first);
    // Kept until the package is stored: no room held beyond the text.
    result.shrink_to_fit();
    return result;
}

std::string describe(const db::HostVariable& variable) {
    return variable.name + " (" + hostTypeName(variable.sqlType, variable.length) + ")";
}

std::string columnType(const db::ColumnInfo& column) {
    return column.declaredType.empty() ? std::string("an expression's type") : column.declaredType;
}

// A CREATE of an object that exists already, or a DROP of one that does
// not, is sound SQL whose outcome depends on the database the program runs
// against (a program that made its table on an earlier run, a drop before
// a create): it is accepted and not run, and later statements are checked
// against the objects as they are.
bool dependsOnExistence(const db::Connection& connection, const db::Section& section, const db::Error& error) {
    if (section.kind != db::SectionKind::Definition) return false;
    std::string_view sql = section.sql;
    // The word must be given in capitals, since only the statement's letters are raised for the
    // comparison. It must end at a blank or with the text, so CREATE does not match CREATEX.
    auto startsWith = [&](std::string_view word) {
        if (sql.size() < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i)
            if (std::toupper(static_cast<unsigned char>(sql[i])) != word[i]) return false;
        return sql.size() == word.size() || sql[word.size()] == ' ';
    };
    // The two words excuse opposite errors: a CREATE passes when the object is there, a DROP when
    // it is missing. Other failures of either stay errors.
    if (startsWith("CREATE")) return connection.saysObjectExists(error);
    if (startsWith("DROP")) return connection.saysObjectMissing(error);
    return false;
}

// Tests a section against the statement's shape: its parameters, its result columns and whether it
// only reads. The shape comes from the store when the same text passed before with the same input
// types, or else from preparing the statement. Inputs are compared first, then outputs by the
// section's kind; section.readOnly and columns are filled once those pass.
Status check(db::Connection& connection, db::Section& section, const CheckOptions& options,
             std::vector<db::ColumnInfo>* columns) {
    const bool definition = section.kind == db::SectionKind::Definition;
    StatementShapes* shapes = options.shapes;
    // A definition can change the tables that kept shapes describe, so the store is cleared first,
    // whether or not the definition then succeeds or is run.
    if (shapes != nullptr && definition) shapes->clear();
    // A procedure's parameters take the types of its signature: the server
    // finds it by them, and an int host variable must not make it look for
    // one that takes a bigint.
    const std::vector<db::TypeClass> types =
        section.kind == db::SectionKind::Call ? std::vector<db::TypeClass>() : db::inputTypes(section.inputs);
    // Definitions are not looked up, so known is null for them and the statement is prepared
    // below, which the step() near the end relies on. A pointer found here leads into the store;
    // nothing is kept in this call when it is set, so it stays good.
    const StatementShapes::Shape* known =
        shapes != nullptr && !definition ? shapes->find(connection, section.sql, types) : nullptr;
    StatementShapes::Shape fresh;
    std::unique_ptr<db::Statement> statement;
    if (known == nullptr) {
        auto prepared = connection.prepareWithTypes(section.sql, types);
        if (!prepared.ok()) {
            // Accepted without a shape: inputs and outputs go uncompared, and section.readOnly and
            // columns stay as the caller had them.
            if (dependsOnExistence(connection, section, prepared.error())) return {};
            return databaseFailure(prepared.error());
        }
        statement = std::move(prepared.value());
        fresh.parameterCount = statement->parameterCount();
        // Parameters are numbered from 1, columns from 0. The loop stops at the smaller count:
        // with 3 markers and 2 inputs it reads 2, and the count test below then refuses the
        // statement.
        for (int i = 1; i <= fresh.parameterCount && i <= int(section.inputs.size()); ++i)
            fresh.parameters.push_back(statement->parameter(i));
        for (int i = 0; i < statement->columnCount(); ++i) fresh.columns.push_back(statement->column(i));
        fresh.readOnly = statement->isReadOnly();
    }
    const StatementShapes::Shape& shape = known != nullptr ? *known : fresh;

    // This must come before the loop below, which reads shape.parameters by the inputs' index.
    // Markers the program wrote itself raise the count: 3 markers with 2 inputs are reported as 1
    // of its own.
    if (shape.parameterCount != int(section.inputs.size()))
        return fail(codes::syntaxError, "the statement holds " +
                                            std::to_string(shape.parameterCount - int(section.inputs.size())) +
                                            " parameter marker(s) of its own: name host variables (:name) instead");
    for (std::size_t i = 0; i < section.inputs.size(); ++i) {
        const db::ParameterInfo& parameter = shape.parameters[i];
        if (!canHold(section.inputs[i], parameter.type))
            return fail(codes::typeMismatch, "host variable " + describe(section.inputs[i]) +
                                                 " cannot give a value of type " + parameter.declaredType +
                                                 ": use " + hostTypesFor(parameter.type));
    }

    const std::vector<db::ColumnInfo>& result = shape.columns;
    switch (section.kind) {
    case db::SectionKind::Query:
        if (Status status = checkOutputs(section.outputs, result); !status.ok()) return status;
        break;
    case db::SectionKind::Modify:
        // RETURNING ... INTO: the returned row's columns go into the outputs.
        if (!section.outputs.empty()) {
            if (Status status = checkOutputs(section.outputs, result); !status.ok()) return status;
        } else if (!result.empty()) {
            return fail(codes::unsupportedStatement, "the change returns rows: write RETURNING ... INTO "
                                                     ":host-variables, which takes one");
        }
        break;
    case db::SectionKind::Setting:
        // A setting given from a parameter answers with the value set.
        break;
    // A call with neither outputs nor columns passes. If just one side has some, the counts differ
    // and checkOutputs refuses it.
    case db::SectionKind::Call:
        // The INOUT parameters come back as the one row's columns.
        if (!section.outputs.empty() || !result.empty())
            if (Status status = checkOutputs(section.outputs, result); !status.ok()) return status;
        break;
    case db::SectionKind::Cursor:
    case db::SectionKind::UpdateCursor:
    case db::SectionKind::ScrollCursor:
        if (result.empty()) return fail(codes::unsupportedStatement, "the cursor's statement returns no rows");
        if (!section.outputs.empty())
            if (Status status = checkOutputs(section.outputs, result); !status.ok()) return status;
        break;
    default:
        if (!result.empty())
            return fail(codes::unsupportedStatement,
                        "the statement returns rows: read them with SELECT ... INTO or a cursor");
        break;
    }
    section.readOnly = shape.readOnly;
    // Copied, not moved: result refers into the shape, which may belong to the store or be moved
    // into it below.
    if (columns != nullptr) *columns = result;

    if (definition && options.runDefinitions) {
        auto ran = statement->step();
        // That an object exists or is missing may come to light at the run and not at the prepare,
        // so the same excuse is asked for again.
        if (!ran.ok() && !dependsOnExistence(connection, section, ran.error())) return databaseFailure(ran.error());
    }
    // Kept once it passed, so that a failure is reported at each use.
    if (known == nullptr && shapes != nullptr && !definition)
        shapes->keep(connection, section.sql, types, std::move(fresh));
    return {};
}

}  // namespace

std::string StatementShapes::key(const std::string& sql, const std::vector<db::TypeClass>& types) {
    std::string key = sql;
    // The null character keeps text and types apart. Without it "SELECT A" with no types and
    // "SELECT " with one type of value 0, written 'A', would share a key.
    key += '\0';
    for (db::TypeClass type : types) key += char('A' + int(type));
    return key;
}

// Looks without changing the store: for a connection other than the current one it finds nothing,
// and the switch is left to keep and inexactColumns. The pointer leads into shapes_, so use it
// before the next keep or clear.
const StatementShapes::Shape* StatementShapes::find(const db::Connection& connection, const std::string& sql,
                                                    const std::vector<db::TypeClass>& types) {
    if (&connection != connection_) return nullptr;
    auto found = shapes_.find(key(sql, types));
    return found != shapes_.end() ? &found->second : nullptr;
}

void StatementShapes::useConnection(const db::Connection& connection) {
    if (&connection == connection_) return;
    clear();
    connection_ = &connection;
}

void StatementShapes::keep(const db::Connection& connection, const std::string& sql,
                           const std::vector<db::TypeClass>& types, Shape shape) {
    useConnection(connection);
    // A full store is emptied whole, not entry by entry: with capacity shapes held, the next keep
    // leaves just the new one.
    if (shapes_.size() >= capacity) shapes_.clear();
    shapes_.insert_or_assign(key(sql, types), std::move(shape));
}

// Answers from inexact_ when the table was asked about before, or else asks the connection and
// keeps the reply. Null means the connection gave none; that is not kept, so the next call asks
// again. A change of connection clears the store here too, so do not hold a pointer from find
// across this call.
const std::vector<db::InexactColumn>* StatementShapes::inexactColumns(db::Connection& connection,
                                                                      const std::string& table) {
    useConnection(connection);
    if (auto found = inexact_.find(table); found != inexact_.end()) return &found->second;
    auto columns = connection.inexactNumericColumns(table);
    if (!columns) return nullptr;
    if (inexact_.size() >= capacity) inexact_.clear();
    return &inexact_.emplace(table, std::move(*columns)).first->second;
}

// Turns a database error into a failure: sqlcodeFor picks the code, and the kind picks the words
// around the database's own message. The switch has no default, so a kind added without a case
// would leave the message empty.
Failure databaseFailure(const db::Error& error) {
    Failure failure;
    failure.sqlcode = db::sqlcodeFor(error);
    switch (error.kind) {
    case db::ErrorKind::Syntax:
        failure.message = "the database rejects the SQL as written: " + error.message;
        break;
    case db::ErrorKind::UnknownTable:
        failure.message = "the statement names a table that does not exist: " + error.message +
                          "; correct the name, or create the table (in the database or earlier in the program)";
        break;
    case db::ErrorKind::UnknownColumn:
        failure.message = "the statement names a column that does not exist: " + error.message +
                          "; correct the name or add the column";
        break;
    case db::ErrorKind::Constraint:
        failure.message = "a constraint refuses the statement: " + error.message;
        break;
    case db::ErrorKind::DatabaseMissing:
        failure.message = error.message;
        break;
    case db::ErrorKind::ConnectionLost:
        failure.message = "the connection to the database was lost: " + error.message;
        break;
    case db::ErrorKind::Other:
        failure.message = "the database rejects the statement: " + error.message;
        break;
    }
    // An SQLSTATE has five characters, so a text of another length, an empty one included, counts
    // as none. The state then comes from sqlcode, which must be set before this line.
    failure.sqlstate = error.sqlstate.size() == 5 ? error.sqlstate : sqlstateFor(failure.sqlcode);
    return failure;
}

Status checkOutputs(const std::vector<db::HostVariable>& outputs, const std::vector<db::ColumnInfo>& columns) {
    // Equal counts are what makes columns[i] valid below. Two host variables for three columns
    // fail here, and so do outputs for a statement that returns nothing.
    if (outputs.size() != columns.size())
        return fail(codes::intoCountMismatch, "the INTO list names " + std::to_string(outputs.size()) +
                                                  " host variable(s) but the result has " +
                                                  std::to_string(columns.size()) + " column(s)");
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!canHold(outputs[i], columns[i].type))
            return fail(codes::typeMismatch, "host variable " + describe(outputs[i]) + " cannot hold column " +
                                                 columns[i].name + " of type " + columnType(columns[i]) +
                                                 ": use " + hostTypesFor(columns[i].type));
    return {};
}

// Judges a reference by its declaration alone, without the database. Plain inputs and outputs need
// only be declared; whether their types fit waits for check, which knows the parameters and
// columns.
Status checkHostVariable(const db::HostVariable& variable, RefRole role) {
    // Tested first, since the later tests and describe read a type that an undeclared variable
    // does not have.
    if (variable.sqlType == hostType::undeclared) {
        if (variable.name.empty())
            return fail(codes::undeclaredHostVariable, "a ':' is followed by no host-variable name");
        return fail(codes::undeclaredHostVariable, "host variable " + variable.name +
                                                       " is not declared: declare it in a declare section before "
                                                       "the statement that uses it");
    }
    if (role == RefRole::Indicator && variable.sqlType != hostType::smallInteger)
        return fail(codes::typeMismatch,
                    "indicator variable " + describe(variable) + " must be a short");
    if (role == RefRole::StatementText && !isCharacterHostType(variable.sqlType))
        return fail(codes::typeMismatch,
                    "host variable " + describe(variable) + " cannot hold a statement text: use a char array");
    return {};
}

Status checkConnectionVariable(const db::HostVariable& variable, std::string_view holds) {
    if (variable.sqlType == hostType::undeclared) return checkHostVariable(variable, RefRole::Input);
    // A Boolean and a `char c;` have room for the empty string only.
    if (!isCharacterHostType(variable.sqlType) || variable.length < 2)
        return fail(codes::typeMismatch, "host variable " + describe(variable) + " cannot hold " + std::string(holds) +
                                             ": use a char array");
    return {};
}

// The test runs the other way from checkHostVariable: a name is accepted because it is not
// declared as a host variable. If it has a type, it is an ordinary host variable and is refused.
Status checkSqldaReference(const db::HostVariable& variable) {
    if (variable.name.empty()) return fail(codes::undeclaredHostVariable, "a ':' is followed by no SQLDA name");
    if (variable.sqlType != hostType::undeclared)
        return fail(codes::typeMismatch, "host variable " + describe(variable) +
                                             " is not an SQLDA: declare the SQLDA outside any declare section, as "
                                             "struct sqlda *" + variable.name + ";");
    return {};
}

db::Section makeSection(const ParsedStatement& statement, std::string_view text,
                        const std::vector<db::HostVariable>& references) {
    db::Section section;
    switch (statement.kind) {
    case StatementKind::Query: section.kind = db::SectionKind::Query; break;
    case StatementKind::Modify: section.kind = db::SectionKind::Modify; break;
    case StatementKind::DeclareCursor:
        section.kind = statement.forUpdate ? db::SectionKind::UpdateCursor
                       : statement.scroll  ? db::SectionKind::ScrollCursor
                                           : db::SectionKind::Cursor;
        break;
    case StatementKind::Positioned: section.kind = db::SectionKind::Positioned; break;
    case StatementKind::Call: section.kind = db::SectionKind::Call; break;
    case StatementKind::Setting: section.kind = db::SectionKind::Setting; break;
    case StatementKind::Show: section.kind = db::SectionKind::Query; break;
    case StatementKind::TransactionModes: section.kind = db::SectionKind::TransactionModes; break;
    case StatementKind::PrepareTransaction:
    case StatementKind::CommitPrepared:
    case StatementKind::RollbackPrepared: section.kind = db::SectionKind::TwoPhase; break;
    case StatementKind::CopyOut: section.kind = db::SectionKind::CopyOut; break;
    case StatementKind::Savepoint:
    case StatementKind::ReleaseSavepoint:
    case StatementKind::RollbackToSavepoint: section.kind = db::SectionKind::Savepoint; break;
    case StatementKind::Prepare: section.kind = db::SectionKind::Dynamic; break;
    case StatementKind::ExecuteImmediate: section.kind = db::SectionKind::Immediate; break;
    // A kind without a case above is taken as a definition, so checkSection prepares it and, with
    // runDefinitions, runs it. A new kind that must not be run needs its own case.
    default: section.kind = db::SectionKind::Definition; break;
    }
    section.sql = statement.sql;
    section.statement = statementText(text, references);
    section.withHold = statement.withHold;
    // cursorName carries different things by kind: here the statement's own name, below SESSION
    // for session-wide transaction modes, or a change's FOR count, such as "10" for a literal or
    // ":n" for a variable n. The kinds do not overlap, so no value overwrites another.
    if (statement.kind == StatementKind::DeclareCursor || statement.kind == StatementKind::Prepare ||
        statement.kind == StatementKind::Positioned || section.kind == db::SectionKind::TwoPhase)
        section.cursorName = statement.name;
    if (statement.kind == StatementKind::TransactionModes && statement.sessionModes) section.cursorName = "SESSION";
    // A change's FOR clause: its literal, or ':' and the variable that the
    // input SQLDA holds first (runtime/array_writes.cpp reads it).
    if (statement.kind == StatementKind::Modify && statement.limitsElements())
        section.cursorName = statement.forRef >= 0 && std::size_t(statement.forRef) < references.size()
                                 ? ":" + references[std::size_t(statement.forRef)].name
                                 : statement.forRows;
    std::size_t inputs = 0, outputs = 0;
    for (std::size_t k = 0; k < statement.roles.size() && k < references.size(); ++k) {
        RefRole role = statement.roles[k];
        // References that hold a connection value, a FOR count or a statement's name are not
        // parameters of the SQL; among the inputs they would upset the count test in check. The
        // loop below must skip the same ones.
        if (statement.holdsConnectionValue(k) || statement.holdsForCount(k) || statement.holdsStatementName(k)) continue;
        if (role == RefRole::Input || role == RefRole::InputWithIndicator) ++inputs;
        if (role == RefRole::Output || role == RefRole::OutputWithIndicator) ++outputs;
    }
    section.inputs.reserve(inputs);
    section.outputs.reserve(outputs);
    // Text order is kept, because check pairs inputs[i] with parameter i + 1. For "SELECT A INTO
    // :a:ia FROM T WHERE ID = :id", a goes to the outputs with hasIndicator set, ia is passed over
    // as an indicator, and id becomes the first input.
    for (std::size_t k = 0; k < statement.roles.size() && k < references.size(); ++k) {
        RefRole role = statement.roles[k];
        if (statement.holdsConnectionValue(k) || statement.holdsForCount(k) || statement.holdsStatementName(k)) continue;
        bool input = role == RefRole::Input || role == RefRole::InputWithIndicator;
        if (!input && role != RefRole::Output && role != RefRole::OutputWithIndicator) continue;
        db::HostVariable& variable = (input ? section.inputs : section.outputs).emplace_back(references[k]);
        variable.hasIndicator = role == RefRole::InputWithIndicator || role == RefRole::OutputWithIndicator;
    }
    return section;
}

// Chooses how a section is checked: kinds with nothing to prepare pass at once with readOnly
// untouched, a positioned statement goes to check as a rewritten copy, and the rest go as they
// are.
Status checkSection(db::Connection& connection, db::Section& section, const CheckOptions& options,
                    std::vector<db::ColumnInfo>* columns) {
    // Texts that come at run time, and a FETCH's row number, have nothing
    // to check here.
    // Savepoint statements are made in the one form both backends take.
    // Transaction modes, two-phase commit and COPY are not statements to
    // prepare: their handlers check what can be checked.
    if (section.kind == db::SectionKind::Dynamic || section.kind == db::SectionKind::Immediate ||
        section.kind == db::SectionKind::ScrollFetch || section.kind == db::SectionKind::Savepoint ||
        section.kind == db::SectionKind::At || section.kind == db::SectionKind::TransactionModes ||
        section.kind == db::SectionKind::TwoPhase || section.kind == db::SectionKind::CopyOut ||
        section.kind == db::SectionKind::PreparedText || section.kind == db::SectionKind::PreparedValues ||
        section.kind == db::SectionKind::SqlDescriptor ||
        section.kind == db::SectionKind::DescriptorUse || section.kind == db::SectionKind::DynamicCursor ||
        section.kind == db::SectionKind::HeldStatement)
        return {};
    if (section.kind == db::SectionKind::Positioned) {
        // Checked as the backend runs it: WHERE CURRENT OF becomes its own
        // condition for the cursor's row (on SQLite the row's identity, one
        // parameter more).
        db::Section checked = section;
        checked.kind = db::SectionKind::Modify;
        const std::string clause = " WHERE CURRENT OF " + section.cursorName;
        // The length is tested first, because with a shorter text the subtraction would wrap
        // round. The match is exact, in capitals and blanks too.
        if (checked.sql.size() < clause.size() ||
            checked.sql.compare(checked.sql.size() - clause.size(), clause.size(), clause) != 0)
            return fail(codes::syntaxError, "a positioned statement ends in WHERE CURRENT OF its cursor");
        const int identity = int(section.inputs.size()) + 1;
        // With cursor C1, "DELETE FROM T WHERE CURRENT OF C1" is cut to "DELETE FROM T", and the
        // backend's condition follows a new WHERE. With 2 inputs, the row's identity is parameter
        // 3.
        checked.sql.resize(checked.sql.size() - clause.size());
        checked.sql += " WHERE " + connection.positionedCondition(section.cursorName, identity);
        // A backend that finds the row by its identity needs one more input, or the count test in
        // check would refuse the statement. It is added to the copy, so the caller's section keeps
        // the inputs the program gave.
        if (connection.positionsByIdentity()) {
            db::HostVariable row;
            row.name = "rowid";
            row.sqlType = 496;
            row.length = 8;
            checked.inputs.push_back(row);
        }
        Status failure = check(connection, checked, options, columns);
        // check set readOnly on the copy, not on this section. A positioned statement is a change,
        // so the answer is false, after a failure too.
        section.readOnly = false;
        return failure;
    }
    // A statement that fails leaves the caller's transaction usable: the
    // database layer undoes only the failed statement, on every backend.
    return check(connection, section, options, columns);
}

// Takes a statement from its text to a finished section: parse, pair references with roles, check
// the declarations, build the section, then check it against the database, which also fills
// readOnly. The first failure ends it and no section is returned.
Outcome<db::Section> checkStatement(db::Connection& connection, std::string_view text,
                                    const std::vector<db::HostVariable>& references, uint32_t sourceLine,
                                    const CheckOptions& options) {
    Outcome<ParsedStatement> parsed = parseStatement(text);
    if (!parsed.ok()) return parsed.error();
    switch (parsed->kind) {
    case StatementKind::Query:
    case StatementKind::Modify:
    case StatementKind::Definition:
    case StatementKind::DeclareCursor: break;
    default:
        return fail(codes::unsupportedStatement, "only static SQL statements and cursor declarations make a section "
                                                 "on their own");
    }
    // References and roles are paired by index from here on. makeSection would stop at the end of
    // the shorter list without a word, so unequal counts are refused first.
    if (references.size() != parsed->roles.size())
        return fail(codes::statementTooLong, "the statement has " + std::to_string(parsed->roles.size()) +
                                                 " host-variable reference(s) but " +
                                                 std::to_string(references.size()) + " host variable(s) were given");
    for (std::size_t k = 0; k < references.size(); ++k)
        if (Status status = checkHostVariable(references[k], parsed->roles[k]); !status.ok()) return status.error();
    db::Section section = makeSection(parsed.value(), text, references);
    section.sourceLine = sourceLine;
    if (Status status = checkSection(connection, section, options); !status.ok()) return status.error();
    return section;
}

}  // namespace vantor::services
