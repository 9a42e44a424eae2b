/* The SQL communication area, the one record that the run-time, the
 * precompiler and the precompiler services all fill and read: generated
 * programs declare one (`sqlca sqlca;`), the precompiler hands its own to
 * every service call.  Its layout is fixed, field by field, and checked
 * here; this is its only definition. */
#ifndef VANTOR_SQLCA_RECORD_H
#define VANTOR_SQLCA_RECORD_H

#include <stddef.h>
#include <stdint.h>
#ifndef __cplusplus
#include <assert.h> /* static_assert in C11 */
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct sqlca {
    char sqlcaid[8];    /* "SQLCA   " */
    int32_t sqlcabc;    /* 136, the size of the record */
    int32_t sqlcode;    /* 0 success, 100 no row, negative an error */
    int16_t sqlerrml;   /* length of sqlerrmc's text */
    char sqlerrmc[70];  /* the message, cut where a character ends at 70 bytes or before, not NUL-terminated */
    char sqlerrp[8];    /* which product filled the record */
    int32_t sqlerrd[6]; /* sqlerrd[2]: rows inserted, updated, deleted or fetched */
    char sqlwarn[11];   /* [0] 'W' on any warning, [1] 'W' when a value was truncated */
    char sqlstate[5];   /* the five-character SQLSTATE, not NUL-terminated */
};

#ifdef __cplusplus
}  // extern "C"
#endif

static_assert(sizeof(struct sqlca) == 136, "sqlca is 136 bytes");
static_assert(offsetof(struct sqlca, sqlcabc) == 8, "sqlcabc at offset 8");
static_assert(offsetof(struct sqlca, sqlcode) == 12, "sqlcode at offset 12");
static_assert(offsetof(struct sqlca, sqlerrml) == 16, "sqlerrml at offset 16");
static_assert(offsetof(struct sqlca, sqlerrmc) == 18, "sqlerrmc at offset 18");
static_assert(offsetof(struct sqlca, sqlerrp) == 88, "sqlerrp at offset 88");
static_assert(offsetof(struct sqlca, sqlerrd) == 96, "sqlerrd at offset 96");
static_assert(offsetof(struct sqlca, sqlwarn) == 120, "sqlwarn at offset 120");
static_assert(offsetof(struct sqlca, sqlstate) == 131, "sqlstate at offset 131");

#endif
