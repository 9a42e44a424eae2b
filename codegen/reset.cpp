// Puts code generation's program-wide state back to its start.
#include "codegen/codegen.h"

void resetCodegenState() {}
