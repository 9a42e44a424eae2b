// The walk over a compiled statement's task list.
#include "codegen/codegen.h"

void emitStatementCode(std::ostream&, const TaskArray&, const TokenArray&, uint16_t,
                       const std::string&, uint16_t) {}
