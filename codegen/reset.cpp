// Puts code generation's program-wide state back to its start, for callers
// that run several precompilations in one process.
#include "codegen/codegen.h"

void resetCodegenState() {
    notFoundAction.clear();
    sqlErrorAction.clear();
    sqlWarningAction.clear();
    setInDeclareSection(false);
    nextSqldaId = 1;
}
