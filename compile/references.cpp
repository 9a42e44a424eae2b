// Host-variable references: from the name a statement uses to the record in
// the registry, registering a name no declaration introduced.
#include "compile/compile.h"

namespace vantor::compile {

Variable& resolveHostVariable(StatementCompilation& run, const std::string& name) {
    // A name without a blank or ';' at either end is the name setName makes
    // of it: a known one is found without a record made to trim it.
    const bool bare = !name.empty() && name.front() != ' ' && name.front() != ';' && name.back() != ' ' &&
                      name.back() != ';';
    if (bare)
        if (Variable* known = findVariableByName(run, name)) return *known;
    Variable variable;
    setName(variable, name);
    if (Variable* known = findVariableByName(run, variable.name)) return *known;
    // Registered without a type: the services judge the reference when they
    // compile the statement.
    markUnknown(variable);
    Variable& registered = registerVariable(run, variable);
    declareVariable(run, registered);
    return registered;
}

}  // namespace vantor::compile
