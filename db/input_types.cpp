// The types of a section's input values, as its host variables give them.
#include "db/package.h"

namespace vantor::db {

std::vector<TypeClass> inputTypes(const std::vector<HostVariable>& inputs) {
    std::vector<TypeClass> types;
    types.reserve(inputs.size());
    for (const HostVariable& variable : inputs) {
        switch (variable.sqlType) {
        case 480: types.push_back(TypeClass::Real); break;
        case 496:
        case 500: types.push_back(TypeClass::Integer); break;
        // Characters (a Boolean among them), dates and times: the
        // statement decides what they are read as.
        default: types.push_back(TypeClass::Unknown); break;
        }
    }
    return types;
}

}  // namespace vantor::db
