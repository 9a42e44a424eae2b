// Host-variable references: from the name a statement uses to the record in
// the registry, registering a name no declaration introduced.
#include "compile/compile.h"
#include "hostvars/hostvars.h"

Variable& resolveHostVariable(const std::string& name) {
    Variable variable;
    setName(variable, name);
    if (Variable* known = findVariableByName(variable.name)) return *known;
    // Registered without a type: the services judge the reference when they
    // compile the statement.
    markUnknown(variable);
    registerVariable(variable);
    return appendVariable(variable);
}
