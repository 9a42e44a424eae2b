// EXEC SQL INCLUDE of a text file: a nested source pass.
#include "codegen/codegen.h"

void includeTextFile(const std::string&, uint32_t) {}
