// Connection URIs of PostgreSQL targets, read by the backend itself before
// the client library sees them: a URI the library could not parse would come
// back in its error messages, password and all.  What is read here: the
// form of the URI, the backend's own parameters (taken out, the library
// would refuse them), and the secrets in it, so that any text the library
// writes can be masked.  Private to db/.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/result.h"

namespace vantor::db::pg {

// How long a round trip may go without a byte from the server, unless the
// URI's vantor_deadline says otherwise (0 turns the deadline off).
constexpr int defaultDeadlineSeconds = 60;

struct ConnectionUri {
    std::string libpqUri;  // the URI without vantor_deadline (other vantor_ settings are read later)
    int deadlineSeconds = defaultDeadlineSeconds;
    // The password and the other secret values, as written and decoded.
    std::vector<std::string> secrets;
};

// Reads a postgresql:// or postgres:// URI (any parameter named vantor_...
// passes; vantor_deadline is taken out and read here).  `variable` names where it came
// from (VANTOR_DB_SAMPLE) for the message of a URI that cannot be used; the
// message describes the fault in words and never repeats any of the URI.
// `knownParameter` tells the client library's parameter names.
Result<ConnectionUri> readConnectionUri(std::string_view uri, const std::string& variable,
                                        bool (*knownParameter)(std::string_view name));

// The text with every secret replaced by ****.
std::string masked(std::string text, const std::vector<std::string>& secrets);

}  // namespace vantor::db::pg
