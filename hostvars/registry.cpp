// The registry of host variables: the IDs it hands out, and the lookups by
// ID and by name.  Declaring a variable to the services and reporting a
// failed lookup are the layer above's (HostVariables' two calls).
#include <algorithm>

#include "hostvars/hostvars.h"

void registerVariable(HostVariables& run, Variable& variable) {
    variable.id = ++run.variableCount;
    run.declareVariable(variable);
}

Variable& appendVariable(HostVariables& run, const Variable& variable) {
    run.variableRegistry.push_back(variable);
    return run.variableRegistry.back();
}

Variable& findVariableById(HostVariables& run, int32_t id) {
    std::deque<Variable>& registry = run.variableRegistry;
    // Each registration appends exactly one record, so ID k stands at
    // position k; IDs of 1 or less give the first record.
    std::size_t position = std::size_t(std::max(id, int32_t(1)));
    if (position <= registry.size()) {
        Variable& found = registry[position - 1];
        if (id < 1 || found.id == id) return found;
        // A placeholder appended by an earlier failed lookup shifts the
        // records after it by one, so a registered ID always stands at its
        // position or later.  Find the record by its ID then, rather than
        // hand out whichever record happens to stand at the position.
        auto match = std::find_if(registry.begin() + std::ptrdiff_t(position), registry.end(),
                                  [id](const Variable& v) { return v.id == id; });
        if (match != registry.end()) return *match;
    }
    run.reportUnknownVariable(id);
    Variable placeholder;
    placeholder.id = id;
    setName(placeholder, "Unknown - error");
    return appendVariable(run, placeholder);
}

Variable* findVariableByName(HostVariables& run, const std::string& name) {
    if (run.variableRegistry.size() < run.recordsIndexed) {
        run.firstRecordNamed.clear();
        run.recordsIndexed = 0;
    }
    for (; run.recordsIndexed < run.variableRegistry.size(); ++run.recordsIndexed)
        run.firstRecordNamed.emplace(run.variableRegistry[run.recordsIndexed].name, run.recordsIndexed);
    auto found = run.firstRecordNamed.find(name);
    if (found == run.firstRecordNamed.end()) return nullptr;
    return &run.variableRegistry[found->second];
}

void dumpRegistry(const HostVariables& run, std::ostream& out) {
    out << "All registered host variables \n ";
    for (const Variable& variable : run.variableRegistry) printVariable(out, variable);
}
