// Host variables: the table of the ten declarable host types, the Variable
// record, the registry that hands out the IDs under which the services know
// each variable, and the declaration parser.  The bottom layer of the
// precompiler: it includes nothing of driver/, compile/ or codegen/.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace vantor::hostvars {

struct Vtype {
    std::string name;
    int16_t sqlType = 0;
    int32_t flag = 0;
    int16_t length = 1;

    Vtype() = default;
    // Made from name, SQL type, length and flag, in that order.
    Vtype(std::string name, int16_t sqlType, int16_t length, int32_t flag);
};

struct Variable {
    std::string name;
    uint16_t length = 0;
    uint16_t sqlType = 0;
    int32_t id = 0;
    int32_t isPointer = 0;
    std::string qualifier;
    std::string typeName;
    int32_t typeFlag = 0;

    // Two records are equal when their names are.
    bool operator==(const Variable& other) const { return name == other.name; }
    bool operator!=(const Variable& other) const { return !(*this == other); }
};

// Host variables' part of one precompilation: the type table and the
// registry.  It owns its state: the layers above read it through the
// accessors and change it only through the functions below, and it calls
// nothing of theirs.  Declaring a registered variable to the services is
// the caller's (registerVariable hands the record back for it); a lookup of
// an ID no record has is reported into the stream the layer above names.
class HostVariables {
public:
    HostVariables() = default;
    HostVariables(const HostVariables&) = delete;
    HostVariables& operator=(const HostVariables&) = delete;

    // The ten host types, in table order; filled by buildTypeTable.
    const std::vector<Vtype>& vtypeTable() const { return vtypeTable_; }
    // Every host variable of the run in the order it became known.
    const std::deque<Variable>& variableRegistry() const { return variableRegistry_; }
    // Registrations made so far; the ID of a variable is the count just after
    // its registration.
    int32_t variableCount() const { return variableCount_; }
    // Where findVariableById reports an ID no record has (the monitor file);
    // null reports nowhere.
    void reportLookupFailuresTo(std::ostream* out) { lookupReport_ = out; }

private:
    friend void buildTypeTable(HostVariables& run);
    friend Variable& registerVariable(HostVariables& run, const Variable& variable);
    friend Variable& appendVariable(HostVariables& run, const Variable& variable);
    friend Variable& findVariableById(HostVariables& run, int32_t id);
    friend Variable* findVariableByName(HostVariables& run, const std::string& name);
    friend void dumpRegistry(HostVariables& run, std::ostream& out);

    std::vector<Vtype> vtypeTable_;
    // A deque never moves a record once appended, so references handed out
    // by the lookups stay valid while the registry grows.
    std::deque<Variable> variableRegistry_;
    int32_t variableCount_ = 0;
    // findVariableByName's index beside the registry: each name to the
    // position of its first record, the one a lookup must give.  Records are
    // only appended and never renamed, so the index takes in the records
    // appended since the last lookup.
    std::unordered_map<std::string, std::size_t> firstRecordNamed_;
    std::size_t recordsIndexed_ = 0;
    // findVariableById's index of the records that stand away from their
    // own position (behind a placeholder, or placeholders themselves): each
    // ID to the positions holding it, in registry order, taken in lazily
    // like the index by name.
    std::unordered_map<int32_t, std::vector<std::size_t>> displacedPositions_;
    std::size_t recordsIndexedById_ = 0;
    std::ostream* lookupReport_ = nullptr;
    // The dump's lines of the first recordsDumped_ records: the registry
    // only grows at its end and a record's printed fields are settled once
    // it has been declared, so each dump prints only the records appended
    // since the last one.
    std::string dumpedLines_;
    std::size_t recordsDumped_ = 0;
    // Bytes the lookup-failure reports of this run have written: every
    // report lists the whole registry, which each failure makes longer.
    std::size_t reportedBytes_ = 0;
    bool reportsStopped_ = false;
};

void buildTypeTable(HostVariables& run);
// The row of vtypeTable named exactly `name`, or null.
const Vtype* findVtype(const HostVariables& run, const std::string& name);

void setName(Variable& variable, const std::string& text);
void setFromType(Variable& variable, const Vtype& type);
void markUnknown(Variable& variable);

// Gives a copy of `variable` the next ID, appends it at the end of the
// registry and returns the stored record, which the caller declares to the
// services.
Variable& registerVariable(HostVariables& run, const Variable& variable);
// Appends a copy at the end of the registry and returns the stored record.
Variable& appendVariable(HostVariables& run, const Variable& variable);

// The record of `id`; when no record has it, the failure is reported and a
// placeholder for it appended and returned.
Variable& findVariableById(HostVariables& run, int32_t id);
Variable* findVariableByName(HostVariables& run, const std::string& name);

// The bytes of lookup-failure reports a run writes in full; the failure
// that finds them written writes one line instead, and later ones nothing.
constexpr std::size_t lookupReportLimit = std::size_t(16) << 20;

std::ostream& printVariable(std::ostream& out, const Variable& variable);
// Every record of the registry, as the internal-error report lists them.
void dumpRegistry(HostVariables& run, std::ostream& out);

// Registers the host variable that one comment-stripped line of a declare
// section declares, if it declares one, and returns its stored record for
// the caller to declare; null when the line declares nothing.
Variable* parseDeclaration(HostVariables& run, std::string line);

}  // namespace vantor::hostvars
