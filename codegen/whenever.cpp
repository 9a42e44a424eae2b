// The WHENEVER actions and the checks written after each statement.
#include "codegen/codegen.h"

std::string notFoundAction;
std::string sqlErrorAction;
std::string sqlWarningAction;

void emitWheneverCheck(std::ostream&, WheneverCondition) {}
std::string jumpStatement(const std::string&) { return {}; }
