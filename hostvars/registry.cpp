// The program-wide registry of host variables: registration with the
// services, the IDs it hands out, and the lookups by ID and by name.
#include <algorithm>
#include <limits>
#include <unordered_map>

#include "codegen/codegen.h"
#include "compile/compile.h"
#include "driver/driver.h"
#include "hostvars/hostvars.h"

std::deque<Variable> variableRegistry;
int32_t variableCount = 0;

namespace {

// findVariableByName's index beside the registry: each name to the position
// of its first record, the one a lookup must give.  Records are only
// appended and never renamed, so the index takes in the records appended
// since the last lookup and starts over when the registry was emptied.
std::unordered_map<std::string, std::size_t> firstRecordNamed;
std::size_t recordsIndexed = 0;

void forgetNameIndex() {
    firstRecordNamed.clear();
    recordsIndexed = 0;
}

}  // namespace

void registerVariable(Variable& variable) {
    variable.id = ++variableCount;
    // The services take the length as 16 bits; never let it wrap to a short
    // count that would declare a different, cut-down name.
    uint16_t nameLength = uint16_t(
        std::min<std::size_t>(variable.name.size(), std::numeric_limits<uint16_t>::max()));
    uint16_t location = inDeclareSection() ? 0 : 1;
    sqlaahvr(&nameLength, variable.name.data(), &variable.sqlType, &variable.length, &variable.id,
             &location, nullptr, &sqlca);
    if (sqlca.sqlcode != 0) {
        // A rejected registration leaves no text; the services judge the
        // variable again when a statement uses it.
        char discarded[256] = {};
        sqlaintp_api(discarded, 255, 60, "sqlzk001.mo", &sqlca);
    }
}

Variable& appendVariable(const Variable& variable) {
    variableRegistry.push_back(variable);
    return variableRegistry.back();
}

Variable& findVariableById(int32_t id) {
    // Each registration appends exactly one record, so ID k stands at
    // position k; IDs of 1 or less give the first record.
    std::size_t position = std::size_t(std::max(id, int32_t(1)));
    if (position <= variableRegistry.size()) {
        Variable& found = variableRegistry[position - 1];
        if (id < 1 || found.id == id) return found;
        // A placeholder appended by an earlier failed lookup shifts the
        // records after it by one, so a registered ID always stands at its
        // position or later.  Find the record by its ID then, rather than
        // hand out whichever record happens to stand at the position.
        auto match = std::find_if(variableRegistry.begin() + std::ptrdiff_t(position),
                                  variableRegistry.end(), [id](const Variable& v) { return v.id == id; });
        if (match != variableRegistry.end()) return *match;
    }
    monitorFile << "Internal error in program; Variable ID " << id << "Does not exist \n";
    dumpRegistry();
    monitorFile.flush();
    Variable placeholder;
    placeholder.id = id;
    setName(placeholder, "Unknown - error");
    return appendVariable(placeholder);
}

Variable* findVariableByName(const std::string& name) {
    if (variableRegistry.size() < recordsIndexed) forgetNameIndex();
    for (; recordsIndexed < variableRegistry.size(); ++recordsIndexed)
        firstRecordNamed.emplace(variableRegistry[recordsIndexed].name, recordsIndexed);
    auto found = firstRecordNamed.find(name);
    if (found == firstRecordNamed.end()) return nullptr;
    return &variableRegistry[found->second];
}

void dumpRegistry() {
    monitorFile << "All registered host variables \n ";
    for (const Variable& variable : variableRegistry) printVariable(monitorFile, variable);
}

void resetHostVariableState() {
    vtypeTable.clear();
    variableRegistry.clear();
    forgetNameIndex();
    variableCount = 0;
}
