// Preparation and compilation of one embedded statement.
#include "compile/compile.h"

void compileStatement(std::string&, std::ostream&, int) {}
