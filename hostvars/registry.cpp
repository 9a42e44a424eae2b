// The program-wide registry of host variables and the IDs it hands out.
#include "hostvars/hostvars.h"

std::deque<Variable> variableRegistry;
int32_t variableCount = 0;

void registerVariable(Variable& variable) { variable.id = ++variableCount; }

Variable& appendVariable(const Variable& variable) {
    variableRegistry.push_back(variable);
    return variableRegistry.back();
}

Variable& findVariableById(int32_t) {
    static Variable placeholder;
    return placeholder;
}

Variable* findVariableByName(const std::string&) { return nullptr; }

void dumpRegistry() {}

void resetHostVariableState() {
    vtypeTable.clear();
    variableRegistry.clear();
    variableCount = 0;
}
