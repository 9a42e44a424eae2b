// What callers may know of a target before it is opened: how messages name
// the place it leads to, and what its backend can do that others cannot.
#include <cctype>
#include <string>

#include "db/db.h"

namespace vantor::db {

Place placeOf(const Target& target) {
    if (target.backend == Backend::Sqlite) return Place{target.location, true};
    std::string variable = "VANTOR_DB_";
    for (char c : target.alias) variable += char(std::toupper(static_cast<unsigned char>(c)));
    return Place{"the PostgreSQL server " + variable + " names", false};
}

bool journalCanBeWriteAhead(const Target& target) { return target.backend == Backend::Sqlite; }

}  // namespace vantor::db
