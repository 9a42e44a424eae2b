// Host variables: the table of the ten declarable host types, the Variable
// record, the program-wide registry that hands out the IDs under which the
// services know each variable, and the declaration parser.
#pragma once

#include <cstdint>
#include <deque>
#include <ostream>
#include <string>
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

// The ten host types, in table order; filled once by buildTypeTable.
extern std::vector<Vtype> vtypeTable;

// Every host variable of the run in the order it became known.  A deque
// never moves a record once appended, so references handed out by the
// lookups stay valid while the registry grows.
extern std::deque<Variable> variableRegistry;

// Registrations made so far; the ID of a variable is the count just after
// its registration.
extern int32_t variableCount;

void buildTypeTable();
// The row of vtypeTable named exactly `name`, or null.
const Vtype* findVtype(const std::string& name);

void setName(Variable& variable, const std::string& text);
void setFromType(Variable& variable, const Vtype& type);
void markUnknown(Variable& variable);

// Hands out the next ID and declares the variable to the services.  The
// caller appends the record right after, whatever the outcome.
void registerVariable(Variable& variable);
// Appends a copy at the end of the registry and returns the stored record.
Variable& appendVariable(const Variable& variable);

Variable& findVariableById(int32_t id);
Variable* findVariableByName(const std::string& name);

std::ostream& printVariable(std::ostream& out, const Variable& variable);
void dumpRegistry();

// Registers the host variable that one comment-stripped line of a declare
// section declares, if it declares one.
void parseDeclaration(std::string line);

// Empties the type table and the registry and sets the count back to 0, for
// callers that run several precompilations in one process.
void resetHostVariableState();
