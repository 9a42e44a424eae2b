// Failures as values inside the services: the tree's one Failure (an
// sqlcode, its SQLSTATE and a message that names the object and says what
// to do).  They become the sqlca of the call at the C boundary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/result.h"
#include "interface/code_table.h"
#include "interface/failure.h"

namespace vantor::services {

using vantor::Failure;

// A failure of the services' own, with the code's SQLSTATE from the table.
inline Failure fail(int32_t sqlcode, std::string message) {
    return Failure{sqlcode, sqlstateFor(sqlcode), std::move(message)};
}

// A value or the failure that stopped it: the one result type of the tree.
template <class T>
using Outcome = vantor::Result<T, Failure>;
// Only the failure, or nothing when the work succeeded.
using Status = vantor::Status<Failure>;

}  // namespace vantor::services
