// The registry of host variables: the IDs it hands out, and the lookups by
// ID and by name.  Declaring a variable to the services is the caller's;
// a failed lookup is reported here, into the stream the layer above names.
#include <algorithm>
#include <sstream>
#include <string>

#include "hostvars/hostvars.h"

namespace vantor::hostvars {

namespace {

const char dumpHeader[] = "All registered host variables \n ";

}  // namespace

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
        // hand out whichever record happens to stand at the position: the
        // first one holding it from the position on, which stands away from
        // its own position and so is in the index.
        for (; run.recordsIndexedById_ < registry.size(); ++run.recordsIndexedById_) {
            const Variable& record = registry[run.recordsIndexedById_];
            if (std::size_t(std::max(record.id, int32_t(1))) != run.recordsIndexedById_ + 1)
                run.displacedPositions_[record.id].push_back(run.recordsIndexedById_);
        }
        auto displaced = run.displacedPositions_.find(id);
        if (displaced != run.displacedPositions_.end()) {
            const std::vector<std::size_t>& positions = displaced->second;
            auto at = std::lower_bound(positions.begin(), positions.end(), position);
            if (at != positions.end()) return registry[*at];
        }
    }
    // The report lists the registry as it stood when the lookup failed,
    // before the placeholder joins it.  Only services that answer IDs they
    // were never given make lookups fail, and every report lists a registry
    // that each failure makes longer; so once the reports of a run have
    // written lookupReportLimit bytes, one line says that no more follow,
    // rather than let such services fill the disk.
    std::ostream* out = run.lookupReport_;
    if (out != nullptr && run.reportedBytes_ >= lookupReportLimit) {
        if (!run.reportsStopped_) {
            *out << "Internal error in program; more Variable IDs do not exist; they are not reported \n";
            out->flush();
            run.reportsStopped_ = true;
        }
        out = nullptr;
    }
    if (out != nullptr) {
        static const char before[] = "Internal error in program; Variable ID ", after[] = "Does not exist \n";
        std::string number = std::to_string(id);
        *out << before << number << after;
        dumpRegistry(run, *out);
        out->flush();
        run.reportedBytes_ += sizeof before - 1 + number.size() + sizeof after - 1 + sizeof dumpHeader - 1 +
                              run.dumpedLines_.size();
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

void dumpRegistry(HostVariables& run, std::ostream& out) {
    out << dumpHeader;
    std::ostringstream lines;
    for (; run.recordsDumped_ < run.variableRegistry_.size(); ++run.recordsDumped_)
        printVariable(lines, run.variableRegistry_[run.recordsDumped_]);
    run.dumpedLines_ += lines.str();
    out.write(run.dumpedLines_.data(), std::streamsize(run.dumpedLines_.size()));
}

}  // namespace vantor::hostvars
