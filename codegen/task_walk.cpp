// The walk over a compiled statement's task list: the one-line run-time
// calls are written here, the larger texts by the prologue and transfer
// writers, and a WHENEVER statement sets its action after the walk.  An
// include stops the walk; the source pass runs the nested pass and resumes.
#include <algorithm>
#include <utility>
#include <vector>

#include "codegen/codegen.h"
#include "codegen/line_text.h"
#include "codegen/text_helpers.h"
#include "interface/codes.h"

namespace vantor::codegen {

namespace {

const char* const whiteSpace = " \t\n\v\f\r";

// The last word of the text, or the empty text when it holds none.
std::string lastWord(const std::string& text) {
    std::size_t end = text.find_last_not_of(whiteSpace);
    if (end == std::string::npos) return {};
    std::size_t start = text.find_last_of(whiteSpace, end);
    start = start == std::string::npos ? 0 : start + 1;
    return text.substr(start, end - start + 1);
}

template <class Array>
std::vector<typename Array::Entry> usedEntries(const Array& array) {
    // The services leave the count; never trust it past the array's room.
    uint32_t count = std::min(array.used, array.allocated);
    return std::vector<typename Array::Entry>(array.entries(), array.entries() + count);
}

// How many lines a task writes at least: 0 for none, 2 for two or more.
int linesOfTask(uint32_t code) {
    switch (code) {
    case vantor::taskStart:
    case vantor::taskStatementText:
    case vantor::taskCall:
    case vantor::taskStop:
    case vantor::taskStopDatabase:
        return 1;
    case vantor::taskInclude:
    case vantor::taskInputSqlda:
    case vantor::taskOutputSqlda:
    case vantor::taskSqlErrorCheck:
    case vantor::taskSqlWarningCheck:
    case vantor::taskNotFoundCheck:
    case vantor::taskStartExclusive:
    case vantor::taskStartShared:
        return 2;
    default:
        return 0;
    }
}

}  // namespace

const std::string& CodeGeneration::wheneverAction(WheneverCondition condition) const {
    switch (condition) {
    case WheneverCondition::NotFound:
        return notFoundAction_;
    case WheneverCondition::SqlError:
        return sqlErrorAction_;
    case WheneverCondition::SqlWarning:
        break;
    }
    return sqlWarningAction_;
}

void CodeGeneration::setWheneverAction(WheneverCondition condition, std::string action) {
    switch (condition) {
    case WheneverCondition::NotFound:
        notFoundAction_ = std::move(action);
        return;
    case WheneverCondition::SqlError:
        sqlErrorAction_ = std::move(action);
        return;
    case WheneverCondition::SqlWarning:
        sqlWarningAction_ = std::move(action);
        return;
    }
}

// The copies are made before any task runs, as a nested pass reuses the
// arrays.
StatementWalk::StatementWalk(const TaskArray& taskList, const TokenArray& tokenList, uint16_t sectionNumber,
                             const std::string& text, uint16_t statementType)
    : tasks_(usedEntries(taskList)),
      tokens_(usedEntries(tokenList)),
      text_(text),
      sectionNumber_(sectionNumber),
      statementType_(statementType),
      variableLinesLeft_{tokens_.size(), tokens_.size()},
      over_(false) {}

// A statement has one SQLDA of each direction, which takes each token at
// most once.  Services that ask for more would have the tokens set again
// for each allocation, up to the whole task list times the whole token
// list; an allocation whose lines no longer fit into the statement's count
// of tokens for its direction is written without them.
const std::vector<TokenEntry>& StatementWalk::tokensToSet(bool input) {
    static const std::vector<TokenEntry> none;
    const uint32_t plain = input ? 0 : 2, withIndicator = input ? 1 : 3;
    std::size_t lines = std::size_t(std::count_if(tokens_.begin(), tokens_.end(), [&](const TokenEntry& token) {
        return token.use == plain || token.use == withIndicator;
    }));
    std::size_t& left = variableLinesLeft_[input ? 0 : 1];
    if (lines > left) return none;
    left -= lines;
    return tokens_;
}

std::optional<std::string> StatementWalk::resume(CodeGeneration& run, std::ostream& out) {
    if (over_) return std::nullopt;
    while (nextTask_ < tasks_.size()) {
        const TaskEntry& task = tasks_[nextTask_++];
        switch (task.code) {
        case vantor::taskStart:
            out << "     sqlastrt(&sqla_program_id,NULL,&sqlca); \n";
            break;
        case vantor::taskDeclareSection:
            run.setInDeclareSection(task.value == 0);
            break;
        case vantor::taskInclude:
            if (task.value == vantor::includePrologue)
                emitPrologue(run, out);
            else
                emitSqldaInclude(out);
            break;
        case vantor::taskInputSqlda:
            inputSqldaId_ = emitSqldaAllocation(run, task.value, sectionNumber_, true, out, tokensToSet(true));
            break;
        case vantor::taskOutputSqlda:
            outputSqldaId_ = emitSqldaAllocation(run, task.value, sectionNumber_, false, out, tokensToSet(false));
            break;
        case vantor::taskStatementText:
            emitSetStatement(run, task.value, out);
            break;
        case vantor::taskCall: {
            LineText line;
            line += "     sqlacall(";
            appendNumber(line, task.value);
            line += ", ";
            appendNumber(line, sectionNumber_);
            line += ", ";
            appendNumber(line, inputSqldaId_);
            line += ", ";
            appendNumber(line, outputSqldaId_);
            line += ",NULL); \n";
            out << line;
            break;
        }
        case vantor::taskStop:
            out << "     sqlastop(NULL); \n";
            break;
        case vantor::taskSqlErrorCheck:
            emitWheneverCheck(run, out, WheneverCondition::SqlError);
            break;
        case vantor::taskSqlWarningCheck:
            emitWheneverCheck(run, out, WheneverCondition::SqlWarning);
            break;
        case vantor::taskNotFoundCheck:
            emitWheneverCheck(run, out, WheneverCondition::NotFound);
            break;
        case vantor::taskStartExclusive:
            emitDatabaseStart('X', text_, task.value, out);
            break;
        case vantor::taskStopDatabase:
            out << "    _RC = sqlestpd(&sqlca);  \n";
            break;
        case vantor::taskStartShared:
            emitDatabaseStart('S', text_, task.value, out);
            break;
        case vantor::taskIncludeFile:
            return includeTextFile(text_, task.value);
        default:
            // Codes the precompiler has no use for are left to the services.
            break;
        }
    }
    over_ = true;

    // The new action serves the checks written from now on, not the ones of
    // this statement's own task list.
    switch (statementType_) {
    case vantor::statementWheneverNotFound:
        run.setWheneverAction(WheneverCondition::NotFound, lastWord(text_));
        break;
    case vantor::statementWheneverSqlError:
        run.setWheneverAction(WheneverCondition::SqlError, lastWord(text_));
        break;
    case vantor::statementWheneverSqlWarning:
        run.setWheneverAction(WheneverCondition::SqlWarning, lastWord(text_));
        break;
    default:
        break;
    }
    return std::nullopt;
}

bool StatementWalk::writesExecutableCode() const {
    switch (statementType_) {
    case vantor::statementBeginDeclareSection:
    case vantor::statementEndDeclareSection:
    case vantor::statementIncludeSqlca:
    case vantor::statementIncludeSqlda:
    case vantor::statementIncludeFile:
    case vantor::statementDeclareCursor:
    case vantor::statementWheneverNotFound:
    case vantor::statementWheneverSqlError:
    case vantor::statementWheneverSqlWarning:
        return false;
    default:
        break;
    }
    bool writes = false;
    for (const TaskEntry& task : tasks_) {
        // The prologue declares what the whole file uses, a declare section
        // the program's variables: in a block they would be gone after it.
        if (task.code == vantor::taskDeclareSection || task.code == vantor::taskInclude ||
            task.code == vantor::taskIncludeFile)
            return false;
        writes = writes || linesOfTask(task.code) > 0;
    }
    return writes;
}

bool StatementWalk::writesSeveralLines() const {
    int lines = 0;
    for (const TaskEntry& task : tasks_) lines += linesOfTask(task.code);
    return lines > 1;
}

bool StatementWalk::startsDatabase() const {
    for (const TaskEntry& task : tasks_)
        if (task.code == vantor::taskStartExclusive || task.code == vantor::taskStartShared) return true;
    return false;
}

}  // namespace vantor::codegen
