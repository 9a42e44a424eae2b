// The package tables: storing and loading packages through the Connection
// interface, so the same code runs on every backend.
#include "db/package.h"

namespace vantor::db {

Status storePackage(Connection&, const Package&) {
    return Error{ErrorKind::Other, "0A000", "storing packages is not built yet"};
}

Result<std::optional<Package>> loadPackage(Connection&, std::string_view) { return std::optional<Package>(); }

Result<std::vector<Package>> loadAllPackages(Connection&) { return std::vector<Package>(); }

}  // namespace vantor::db
