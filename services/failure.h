// Failures as values inside the services: an sqlcode, its SQLSTATE and a
// message that names the object and says what to do.  They become the
// sqlca of the call at the C boundary.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "db/result.h"

namespace vantor::services {

struct Failure {
    int32_t sqlcode = 0;
    std::string sqlstate;  // five characters
    std::string message;
};

// The SQLSTATE the services give their own failures of each code.
std::string sqlstateFor(int32_t sqlcode);

inline Failure fail(int32_t sqlcode, std::string message) {
    return Failure{sqlcode, sqlstateFor(sqlcode), std::move(message)};
}

// A value or the failure that stopped it: the one result type of the tree.
template <class T>
using Outcome = vantor::Result<T, Failure>;
// Only the failure, or nothing when the work succeeded.
using Status = vantor::Status<Failure>;

}  // namespace vantor::services
