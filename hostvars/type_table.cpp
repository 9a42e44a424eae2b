// The table of the ten host types a declaration may use, and its lookup.
#include <utility>

#include "hostvars/hostvars.h"

namespace vantor::hostvars {

Vtype::Vtype(std::string name, int16_t sqlType, int16_t length, int32_t flag)
    : name(std::move(name)), sqlType(sqlType), flag(flag), length(length) {}

void buildTypeTable(HostVariables& run) {
    // Filled from scratch so that a second start-up in the same process does
    // not repeat the rows.
    run.vtypeTable_ = {
        Vtype("fchar", 452, 80, 0),  Vtype("char", 460, 80, 0),  Vtype("ZString", 452, 80, 1),
        Vtype("NString", 452, 80, 0), Vtype("IDate", 384, 10, 1), Vtype("ITime", 388, 8, 1),
        Vtype("float", 480, 8, 0),   Vtype("int", 496, 4, 0),    Vtype("short", 500, 2, 0),
        Vtype("Boolean", 452, 1, 0),
    };
}

const Vtype* findVtype(const HostVariables& run, const std::string& name) {
    for (const Vtype& type : run.vtypeTable())
        if (type.name == name) return &type;
    return nullptr;
}

}  // namespace vantor::hostvars
