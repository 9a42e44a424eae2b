// For tests that need registered host variables: registers one and
// declares it to the services, the way a declaration does.
#pragma once

#include <string>

#include "compile/compile.h"

// `type` must name a row of the type table.
inline vantor::hostvars::Variable& declareVariable(vantor::compile::StatementCompilation& run,
                                                   const std::string& name, const std::string& type) {
    vantor::hostvars::Variable variable;
    setName(variable, name);
    setFromType(variable, *findVtype(run, type));
    vantor::hostvars::Variable& registered = registerVariable(run, variable);
    vantor::compile::declareVariable(run, registered);
    return registered;
}
