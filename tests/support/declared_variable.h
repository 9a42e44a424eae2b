// For tests that need registered host variables: registers and appends one
// the way a declaration does.
#pragma once

#include <string>

#include "hostvars/hostvars.h"

// `type` must name a row of the type table.
inline Variable& declareVariable(HostVariables& run, const std::string& name, const std::string& type) {
    Variable variable;
    setName(variable, name);
    setFromType(variable, *findVtype(run, type));
    registerVariable(run, variable);
    return appendVariable(run, variable);
}
