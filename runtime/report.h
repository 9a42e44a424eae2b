// How the run-time reports: every call ends by writing its outcome into the
// program's sqlca.  A failure travels inside the run-time as a Failure value
// (code, SQLSTATE, message) and is written out once, at the end of the call.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "db/result.h"
#include "runtime/include/sqlca.h"

namespace vantor::runtime {

struct Failure {
    int32_t code = 0;
    std::string sqlstate;  // five characters; empty takes the code's usual one
    std::string message;
};

// A value or the failure that stopped it, in the result type the database
// layer and the services use too.
template <class T>
using Outcome = vantor::Result<T, Failure>;
// Only the failure, or nothing when the work succeeded.
using Status = vantor::Status<Failure>;

// What a call did when it did not fail.
struct Success;
void finishReport(struct sqlca* ca, const Success& success);

struct Success {
    int32_t code = 0;      // 0, 100 when no row was found, or a warning (236)
    int64_t rows = 0;      // sqlerrd[2]
    bool truncated = false;
    // A warning of its own (sqlwarn[0] 'W', SQLSTATE 01V01, the text in
    // sqlerrmc): what a disconnect undid.
    std::string warning;
};

// The sqlcode a database-layer error maps to, with its SQLSTATE and words.
Failure failureFrom(const db::Error& error, std::string_view context = {});

// The sqlca of a call that succeeded: every field as a fresh area has it,
// then the code, the row count and the warnings.
const struct sqlca& cleanArea();
inline void reportSuccess(struct sqlca* ca, const Success& success) {
    *ca = cleanArea();
    ca->sqlcode = success.code;
    ca->sqlerrd[2] = success.rows > INT32_MAX ? INT32_MAX : int32_t(success.rows);
    if (success.code != 0 || success.truncated || !success.warning.empty()) finishReport(ca, success);
}
void reportFailure(struct sqlca* ca, const Failure& failure);

// The full text of the last failure reported into this sqlca, when it still
// holds that failure; empty otherwise.
std::string_view lastMessageFor(const struct sqlca* ca);

}  // namespace vantor::runtime
