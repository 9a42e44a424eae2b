// The report written for a statement the services reject.
#include "compile/compile.h"

void reportPrecompilerError(int, std::ostream&) {}

void dumpTokenArray(std::ostream&) {}
