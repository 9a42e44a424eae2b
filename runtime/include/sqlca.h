// The SQL communication area: every call of the run-time reports its outcome
// here (sqlcode, sqlstate, message tokens, warnings, row count).  Generated
// programs declare one as `sqlca sqlca;`, a variable named like its type, so
// everything below names the type as `struct sqlca`.
#ifndef VANTOR_SQLCA_H
#define VANTOR_SQLCA_H

#include <stddef.h>
#include <stdint.h>

#include "vantor/host_types.h"

// The run-time's calls are the only names its library exports.
#ifndef VANTOR_API
#define VANTOR_API __attribute__((visibility("default")))
#endif

extern "C" {

struct sqlca {
    char sqlcaid[8];      // "SQLCA   "
    int32_t sqlcabc;      // 136, the size of the record
    int32_t sqlcode;      // 0 success, 100 no row, negative an error
    int16_t sqlerrml;     // length of sqlerrmc's text
    char sqlerrmc[70];    // the message, cut at 70 bytes, not NUL-terminated
    char sqlerrp[8];      // which product filled the record
    int32_t sqlerrd[6];   // sqlerrd[2]: rows inserted, updated, deleted or fetched
    char sqlwarn[11];     // [0] 'W' on any warning, [1] 'W' when a value was truncated
    char sqlstate[5];     // the five-character SQLSTATE, not NUL-terminated
};

}  // extern "C"

static_assert(sizeof(struct sqlca) == 136, "sqlca is 136 bytes");
static_assert(offsetof(struct sqlca, sqlcode) == 12, "sqlcode at offset 12");
static_assert(offsetof(struct sqlca, sqlerrmc) == 18, "sqlerrmc at offset 18");
static_assert(offsetof(struct sqlca, sqlerrd) == 96, "sqlerrd at offset 96");
static_assert(offsetof(struct sqlca, sqlwarn) == 120, "sqlwarn at offset 120");
static_assert(offsetof(struct sqlca, sqlstate) == 131, "sqlstate at offset 131");

#endif
