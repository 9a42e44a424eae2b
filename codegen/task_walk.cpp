// The walk over a compiled statement's task list: the one-line run-time
// calls are written here, the larger texts by the prologue and transfer
// writers, and a WHENEVER statement sets its action after the walk.
#include <algorithm>
#include <vector>

#include "codegen/codegen.h"
#include "codegen/text_helpers.h"
#include "interface/codes.h"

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

}  // namespace

void emitStatementCode(CodeGeneration& run, std::ostream& out, const TaskArray& taskList, const TokenArray& tokenList,
                       uint16_t sectionNumber, const std::string& statementText,
                       uint16_t statementType) {
    // An include (taskIncludeFile) runs a nested pass that compiles further
    // statements into the same shared arrays, so the walk works from copies
    // made before any task runs.
    const std::vector<TaskEntry> tasks = usedEntries(taskList);
    const std::vector<TokenEntry> tokens = usedEntries(tokenList);
    const std::string text = statementText;
    uint16_t inputSqldaId = 0;
    uint16_t outputSqldaId = 0;

    for (const TaskEntry& task : tasks) {
        switch (task.code) {
        case vantor::taskStart:
            out << "     sqlastrt(&sqla_program_id,NULL,&sqlca); \n";
            break;
        case vantor::taskDeclareSection:
            run.inDeclareSection = task.value == 0;
            break;
        case vantor::taskInclude:
            if (task.value == vantor::includePrologue)
                emitPrologue(run, out);
            else
                emitSqldaInclude(out);
            break;
        case vantor::taskInputSqlda:
            inputSqldaId = emitSqldaAllocation(run, task.value, sectionNumber, true, out, tokens);
            break;
        case vantor::taskOutputSqlda:
            outputSqldaId = emitSqldaAllocation(run, task.value, sectionNumber, false, out, tokens);
            break;
        case vantor::taskStatementText:
            emitSetStatement(run, task.value, out);
            break;
        case vantor::taskCall: {
            std::string line;
            line.reserve(64);
            line += "     sqlacall(";
            appendNumber(line, task.value);
            line += ", ";
            appendNumber(line, sectionNumber);
            line += ", ";
            appendNumber(line, inputSqldaId);
            line += ", ";
            appendNumber(line, outputSqldaId);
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
            emitDatabaseStart('X', text, task.value, out);
            break;
        case vantor::taskStopDatabase:
            out << "    _RC = sqlestpd(&sqlca);  \n";
            break;
        case vantor::taskStartShared:
            emitDatabaseStart('S', text, task.value, out);
            break;
        case vantor::taskIncludeFile:
            includeTextFile(run, text, task.value);
            break;
        default:
            // Codes the precompiler has no use for are left to the services.
            break;
        }
    }

    // The new action serves the checks written from now on, not the ones of
    // this statement's own task list.
    switch (statementType) {
    case vantor::statementWheneverNotFound:
        run.notFoundAction = lastWord(text);
        break;
    case vantor::statementWheneverSqlError:
        run.sqlErrorAction = lastWord(text);
        break;
    case vantor::statementWheneverSqlWarning:
        run.sqlWarningAction = lastWord(text);
        break;
    default:
        break;
    }
}
