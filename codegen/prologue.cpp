// The prologue of a generated file, the SQLDA include and database start.
#include "codegen/codegen.h"

void emitPrologue(std::ostream&) {}
void emitSqldaInclude(std::ostream&) {}
void emitDatabaseStart(char, const std::string&, uint32_t, std::ostream&) {}
