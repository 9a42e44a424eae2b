// SQLDA allocation and host-variable transfer lines.
#include "codegen/codegen.h"

#include "hostvars/hostvars.h"

uint16_t nextSqldaId = 1;

uint16_t emitSqldaAllocation(uint32_t, uint16_t, bool, std::ostream&, const std::vector<TokenEntry>&) {
    return 0;
}
void emitSetVariable(const Variable&, uint16_t, uint16_t, std::ostream&, const Variable*) {}
void emitSetStatement(uint32_t, std::ostream&) {}
std::string addressExpression(const Variable&) { return {}; }
