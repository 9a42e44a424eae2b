// The program-wide communication area the precompiler hands to the services,
// and the declaration of a registered host variable to them (sqlaahvr).
#include <algorithm>
#include <limits>

#include "compile/compile.h"

struct sqlca sqlca;

namespace vantor::compile {

void declareVariable(StatementCompilation& run, Variable& variable) {
    // The services take the length as 16 bits; never let it wrap to a short
    // count that would declare a different, cut-down name.
    uint16_t nameLength =
        uint16_t(std::min<std::size_t>(variable.name.size(), std::numeric_limits<uint16_t>::max()));
    uint16_t location = run.inDeclareSection() ? 0 : 1;
    sqlaahvr(&nameLength, variable.name.data(), &variable.sqlType, &variable.length, &variable.id, &location,
             nullptr, &sqlca);
    if (sqlca.sqlcode != 0) {
        // A rejected registration leaves no text; the services judge the
        // variable again when a statement uses it.
        char discarded[256] = {};
        sqlaintp_api(discarded, 255, 60, "sqlzk001.mo", &sqlca);
    }
}

}  // namespace vantor::compile
