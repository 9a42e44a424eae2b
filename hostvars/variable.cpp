// The Variable record: naming, typing and the printed form.
#include "hostvars/hostvars.h"

void setName(Variable& variable, const std::string& text) { variable.name = text; }

void setFromType(Variable&, const Vtype&) {}

void markUnknown(Variable&) {}

std::ostream& printVariable(std::ostream& out, const Variable&) { return out; }
