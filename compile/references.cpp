// Host-variable references: from a name to its registered record.
#include "compile/compile.h"
#include "hostvars/hostvars.h"

Variable& resolveHostVariable(const std::string& name) {
    static Variable placeholder;
    placeholder.name = name;
    return placeholder;
}
