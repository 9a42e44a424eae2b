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
// registry.  The layer above (compile/) derives from it and implements the
// two things the registry cannot do itself: declaring a variable to the
// services, and reporting a lookup of an ID no record has.
struct HostVariables {
    HostVariables() = default;
    HostVariables(const HostVariables&) = delete;
    HostVariables& operator=(const HostVariables&) = delete;
    virtual ~HostVariables() = default;

    // The ten host types, in table order; filled by buildTypeTable.
    std::vector<Vtype> vtypeTable;
    // Every host variable of the run in the order it became known.  A deque
    // never moves a record once appended, so references handed out by the
    // lookups stay valid while the registry grows.
    std::deque<Variable> variableRegistry;
    // Registrations made so far; the ID of a variable is the count just after
    // its registration.
    int32_t variableCount = 0;
    // findVariableByName's index beside the registry: each name to the
    // position of its first record, the one a lookup must give.  Records are
    // only appended and never renamed, so the index takes in the records
    // appended since the last lookup.
    std::unordered_map<std::string, std::size_t> firstRecordNamed;
    std::size_t recordsIndexed = 0;

    // Declares a variable that registerVariable has just given its ID.
    virtual void declareVariable(Variable& variable) = 0;
    // Reports that no record has `id`; findVariableById then appends a
    // placeholder for it.
    virtual void reportUnknownVariable(int32_t id) = 0;
};

void buildTypeTable(HostVariables& run);
// The row of vtypeTable named exactly `name`, or null.
const Vtype* findVtype(const HostVariables& run, const std::string& name);

void setName(Variable& variable, const std::string& text);
void setFromType(Variable& variable, const Vtype& type);
void markUnknown(Variable& variable);

// Hands out the next ID and has the variable declared.  The caller appends
// the record right after, whatever the outcome.
void registerVariable(HostVariables& run, Variable& variable);
// Appends a copy at the end of the registry and returns the stored record.
Variable& appendVariable(HostVariables& run, const Variable& variable);

Variable& findVariableById(HostVariables& run, int32_t id);
Variable* findVariableByName(HostVariables& run, const std::string& name);

std::ostream& printVariable(std::ostream& out, const Variable& variable);
// Every record of the registry, as the internal-error report lists them.
void dumpRegistry(const HostVariables& run, std::ostream& out);

// Registers the host variable that one comment-stripped line of a declare
// section declares, if it declares one.
void parseDeclaration(HostVariables& run, std::string line);
