// The WHENEVER state and the checks written after a statement: each
// condition either sets its flag (when the action names the flag) or jumps
// to the action, a label or a call.
#include "codegen/codegen.h"

namespace vantor::codegen {

namespace {

struct Check {
    const std::string& action;
    const char* keyword;
    const char* conditionLines;  // the head of the flag block
    const char* flagLines;       // the rest of it
};

Check checkFor(const CodeGeneration& run, WheneverCondition condition) {
    switch (condition) {
    case WheneverCondition::NotFound:
        return {run.notFoundAction(), "_sqlfound", "      if (sqlca.sqlcode == 100) { \n",
                "         _sqlfound = false;\n"
                "       } else { \n"
                "          _sqlfound = true;\n"
                "       } /* endif */ \n"};
    case WheneverCondition::SqlError:
        return {run.sqlErrorAction(), "_sqlerror", "      if (sqlca.sqlcode < 0) { \n",
                "         _sqlerror = true;\n"
                "       } else { \n"
                "          _sqlerror = false;\n"
                "       } /* endif */ \n"};
    case WheneverCondition::SqlWarning:
        break;
    }
    return {run.sqlWarningAction(), "_sqlwarn",
            "   if (((sqlca.sqlcode > 0) && (sqlca.sqlcode !=100)) ||\n"
            "      ((sqlca.sqlcode ==0) && (sqlca.sqlwarn[0] == 'W'))){\n",
            "         _sqlwarn = true;\n"
            "       } else { \n"
            "          _sqlwarn = false;\n"
            "       } /* endif */ \n"};
}

}  // namespace

void emitWheneverCheck(const CodeGeneration& run, std::ostream& out, WheneverCondition condition) {
    Check check = checkFor(run, condition);
    out << check.conditionLines;
    // The keyword may stand anywhere in the action, also inside a longer
    // word: «my_sqlerror_flag» still selects the flag form.
    if (check.action.find(check.keyword) != std::string::npos)
        out << check.flagLines;
    else
        out << "        " << jumpStatement(check.action) << ";\n" << "    }\n";
}

std::string jumpStatement(const std::string& action) {
    // A call such as «report(1)» is written as a statement of its own; the
    // ";" the check adds after it then stands alone on the next line.
    if (!action.empty() && action.back() == ')' && action.find('(') != std::string::npos)
        return action + ";\n";
    return "goto " + action;
}

}  // namespace vantor::codegen
