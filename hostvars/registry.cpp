// The registry of host variables: the IDs it hands out, and the lookups by
// ID and by name.  Declaring a variable to the services is the caller's;
// a failed lookup is reported here, into the stream the layer above names.
#include <algorithm>

#include "hostvars/hostvars.h"

namespace vantor::hostvars {

Variable& registerVariable(HostVariables& run, const Variable& variable) {
    Variable& stored = appendVariable(run, variable);
    stored.id = ++run.variableCount_;
    return stored;
}

Variable& appendVariable(HostVariables& run, const Variable& variable) {
    run.variableRegistry_.push_back(variable);
    return run.variableRegistry_.back();
}

Variable& findVariableById(HostVariables& run, int32_t id) {
    std::deque<Variable>& registry = run.variableRegistry_;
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
    // The report lists the registry as it stood when the lookup failed,
    // before the placeholder joins it.
    if (std::ostream* out = run.lookupReport_) {
        *out << "Internal error in program; Variable ID " << id << "Does not exist \n";
        dumpRegistry(run, *out);
        out->flush();
    }
    Variable placeholder;
    placeholder.id = id;
    setName(placeholder, "Unknown - error");
    return appendVariable(run, placeholder);
}

Variable* findVariableByName(HostVariables& run, const std::string& name) {
    if (run.variableRegistry_.size() < run.recordsIndexed_) {
        run.firstRecordNamed_.clear();
        run.recordsIndexed_ = 0;
    }
    for (; run.recordsIndexed_ < run.variableRegistry_.size(); ++run.recordsIndexed_)
        run.firstRecordNamed_.emplace(run.variableRegistry_[run.recordsIndexed_].name, run.recordsIndexed_);
    auto found = run.firstRecordNamed_.find(name);
    if (found == run.firstRecordNamed_.end()) return nullptr;
    return &run.variableRegistry_[found->second];
}

void dumpRegistry(const HostVariables& run, std::ostream& out) {
    out << "All registered host variables \n ";
    for (const Variable& variable : run.variableRegistry()) printVariable(out, variable);
}

}  // namespace vantor::hostvars
