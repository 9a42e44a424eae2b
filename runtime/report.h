// How the run-time reports: every call ends by writing its outcome into the
// program's sqlca.  A failure travels inside the run-time as the tree's one
// Failure value (sqlcode, SQLSTATE, message) and is written out once, at the
// end of the call, as the services write theirs (interface/sqlca_fill.h).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "db/result.h"
#include "interface/failure.h"
#include "runtime/include/sqlca.h"

namespace vantor::runtime {

// sqlstate empty takes the code's SQLSTATE from the code table.
using vantor::Failure;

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
    // The text of a warning, in sqlerrmc (sqlwarn[0] 'W'): which host
    // variable a value was cut for (01004), or a warning of its own
    // (SQLSTATE 01V01): what a disconnect undid.
    std::string warning;
};

// The sqlcode a database-layer error maps to, with its SQLSTATE and words.
Failure failureFrom(const db::Error& error, std::string_view context = {});

// The sqlca of a call that succeeded: every field as a fresh area has it,
// then the code, the row count and the warnings.
const struct sqlca& cleanArea();
// *ca = cleanArea(), which runs for every statement: in sixteen-byte moves
// where there are (the compiler may copy the area four bytes at a time).
inline void cleanOut(struct sqlca* ca) {
#if defined(__SSE2__)
    static_assert(sizeof(struct sqlca) == 136, "the copy below moves 136 bytes");
    const auto* from = reinterpret_cast<const unsigned char*>(&cleanArea());
    auto* to = reinterpret_cast<unsigned char*>(ca);
    for (size_t i = 0; i < 128; i += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    std::memcpy(to + 128, from + 128, 8);
#else
    *ca = cleanArea();
#endif
}
inline void reportSuccess(struct sqlca* ca, const Success& success) {
    cleanOut(ca);
    ca->sqlcode = success.code;
    ca->sqlerrd[2] = success.rows > INT32_MAX ? INT32_MAX : int32_t(success.rows);
    if (success.code != 0 || success.truncated || !success.warning.empty()) finishReport(ca, success);
}
// reportSuccess of a call that found or changed `rows` rows and has
// nothing else to say.
__attribute__((always_inline)) inline void reportRows(struct sqlca* ca, int64_t rows) {
    cleanOut(ca);
    ca->sqlerrd[2] = rows > INT32_MAX ? INT32_MAX : int32_t(rows);
}
void reportFailure(struct sqlca* ca, const Failure& failure);

// The full text of the last failure reported into this sqlca, when it still
// holds that failure; empty otherwise.
std::string_view lastMessageFor(const struct sqlca* ca);

}  // namespace vantor::runtime
