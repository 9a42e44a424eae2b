// The SQL descriptor area: a description of host variables by type, length
// and address.  Generated code never touches one directly (it hands the
// run-time each variable with sqlasetv); the record is here for programs that
// include SQLDA and want to describe variables themselves.
#ifndef VANTOR_SQLDA_H
#define VANTOR_SQLDA_H

#include <stddef.h>
#include <stdint.h>

#include "vantor/host_types.h"

#ifdef __cplusplus
extern "C" {
#endif

struct sqlname {
    int16_t length;
    char data[30];
};

struct sqlvar {
    int16_t sqltype;   // 452, 460, 384, 388, 480, 496 or 500; odd when sqlind is used
    int16_t sqllen;    // length of the data in bytes
    char* sqldata;     // address of the host variable
    int16_t* sqlind;   // address of its indicator, or null
    struct sqlname sqlname;
};

struct sqlda {
    char sqldaid[8];   // "SQLDA   "
    int32_t sqldabc;   // size of the record in bytes
    int16_t sqln;      // number of sqlvar entries allocated
    int16_t sqld;      // number of sqlvar entries used
    struct sqlvar sqlvar[1];
};

#ifdef __cplusplus
}  // extern "C"
#endif

// Bytes needed for an sqlda with n entries.
#define SQLDASIZE(n) (offsetof(struct sqlda, sqlvar) + (size_t)(n) * sizeof(struct sqlvar))

#endif
