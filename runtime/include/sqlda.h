// The SQL descriptor area: a description of host variables by type, length
// and address, for statements whose columns or parameters are known only
// when the program runs.  DESCRIBE fills one with a prepared statement's
// columns; FETCH ... USING DESCRIPTOR, OPEN ... USING DESCRIPTOR and
// EXECUTE ... USING DESCRIPTOR take their values and indicators from one the
// program filled.  docs/dynamic-sql.md shows a whole program.
//
// Declare the pointer outside any declare section, as `struct sqlda *da;`,
// and name it in statements as `:da`; make the area with sqldaAlloc.
#ifndef VANTOR_SQLDA_H
#define VANTOR_SQLDA_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "vantor/host_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlname {
    int16_t length;  // bytes of data used
    char data[30];   // the column's name, cut at 30 bytes, not NUL-terminated
};

struct sqlvar {
    // 452, 460, 384, 388, 480, 496 or 500; plus 1 (odd) when the column may
    // be NULL, or when the program gives sqlind.
    int16_t sqltype;
    int16_t sqllen;    // length of the data in bytes
    char* sqldata;     // address of the value
    int16_t* sqlind;   // address of its indicator; used when sqltype is odd
    struct sqlname sqlname;
};

struct sqlda {
    char sqldaid[8];   // "SQLDA   ": the run-time checks it
    int32_t sqldabc;   // size of the record in bytes
    int16_t sqln;      // number of sqlvar entries allocated
    int16_t sqld;      // number of sqlvar entries used (DESCRIBE sets it)
    struct sqlvar sqlvar[1];
};

#ifdef __cplusplus
}  // extern "C"
#endif

// Bytes needed for an sqlda with n entries.
#define SQLDASIZE(n) (offsetof(struct sqlda, sqlvar) + (size_t)(n) * sizeof(struct sqlvar))

// An sqlda with room for n entries (at least 1), zero-filled, with its
// identifier and sizes set; free it with sqldaFree.  Null when out of memory.
static inline struct sqlda* sqldaAlloc(int n) {
    if (n < 1) n = 1;
    if (n > 32767) n = 32767;
    struct sqlda* da = (struct sqlda*)calloc(1, SQLDASIZE(n));
    if (da == NULL) return NULL;
    memcpy(da->sqldaid, "SQLDA   ", 8);
    da->sqldabc = (int32_t)SQLDASIZE(n);
    da->sqln = (int16_t)n;
    return da;
}

static inline void sqldaFree(struct sqlda* da) { free(da); }

#endif
