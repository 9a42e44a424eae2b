// The SQL descriptor area: a description of host variables by type, length
// and address, for statements whose columns or parameters are known only
// when the program runs.  DESCRIBE fills one with a prepared statement's
// columns; FETCH ... USING DESCRIPTOR, OPEN ... USING DESCRIPTOR and
// EXECUTE ... USING DESCRIPTOR take their values and indicators from one the
// program filled.  docs/dynamic-sql.md shows a whole program.
//
// Declare the pointer outside any declare section, as `struct sqlda *da;`,
// and name it in statements as `:da`; make the area with sqldaAlloc.
//
// An SQLDA2 ("SQLDA2  " in sqldaid, made with sqldaAlloc2) describes host
// arrays as well: each entry's sqlelems counts the elements at sqldata.
// sqlelems sits where a 64-bit build pads sqllen up to sqldata, so an
// SQLDA2's layout is an SQLDA's, and an SQLDA made with the headers from
// before it ("SQLDA   ") is never read as holding arrays, whatever that
// padding holds.  A 32-bit build has no such padding: there sqlelems and
// sqldaAlloc2 do not exist (SQLDA_ARRAYS is 0) and the run-time refuses an
// SQLDA2.
#ifndef VANTOR_SQLDA_H
#define VANTOR_SQLDA_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "vantor/host_types.h"

// 1 where an sqlvar has room for sqlelems without changing its layout.
#if UINTPTR_MAX > 0xFFFFFFFFu
#define SQLDA_ARRAYS 1
#else
#define SQLDA_ARRAYS 0
#endif

#ifdef __cplusplus
extern "C" {
#endif

struct sqlname {
    int16_t length;  // bytes of data used
    char data[30];   // the column's name, cut at 30 bytes, not NUL-terminated
};

struct sqlvar {
    // 452, 460, 384, 388, 480, 496, 500 or 908 (SQLDA_BYTES); plus 1 (odd)
    // when the column may be NULL, or when the program gives sqlind.
    int16_t sqltype;
    int16_t sqllen;    // length of the data in bytes: of one element of an array
#if SQLDA_ARRAYS
    // Read in an SQLDA2 only: the elements at sqldata, sqllen bytes apart,
    // each with its short at sqlind (1: a single value, as in an SQLDA).
    int32_t sqlelems;
#endif
    char* sqldata;     // address of the value (the first element)
    int16_t* sqlind;   // address of its indicator; used when sqltype is odd
    struct sqlname sqlname;
};

struct sqlda {
    char sqldaid[8];   // "SQLDA   ", or "SQLDA2  " with sqlelems: the run-time checks it
    int32_t sqldabc;   // size of the record in bytes
    int16_t sqln;      // number of sqlvar entries allocated
    int16_t sqld;      // number of sqlvar entries used (DESCRIBE sets it)
    struct sqlvar sqlvar[1];
};

#ifdef __cplusplus
}  // extern "C"
#endif

// The type of bytes (a BLOB or bytea column), NULs included: sqldata
// points to an int16_t, the number of bytes, followed by room for sqllen
// bytes (SQLDA_BYTES_SIZE(sqllen) in all).  FETCH sets the number; a value
// longer than sqllen is cut, with the warning and, when there is one, the
// indicator set to its whole length.
#define SQLDA_BYTES 908
#define SQLDA_BYTES_SIZE(n) (sizeof(int16_t) + (size_t)(n))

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

#if SQLDA_ARRAYS
// An SQLDA2 with room for n entries, as sqldaAlloc makes an SQLDA, each
// entry's sqlelems 1.
static inline struct sqlda* sqldaAlloc2(int n) {
    struct sqlda* da = sqldaAlloc(n);
    if (da == NULL) return NULL;
    memcpy(da->sqldaid, "SQLDA2  ", 8);
    for (int i = 0; i < da->sqln; ++i) da->sqlvar[i].sqlelems = 1;
    return da;
}
#endif

static inline void sqldaFree(struct sqlda* da) { free(da); }

#endif
