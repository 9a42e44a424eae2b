// The run-time calls that generated code makes around every SQL statement:
// start, descriptor allocation, host-variable and statement-text transfer,
// the call of the statement itself, and stop.  All have C linkage and never
// throw; their outcome is in the sqlca handed to sqlastrt.
#ifndef VANTOR_SQLAPREP_H
#define VANTOR_SQLAPREP_H

#include <stddef.h>
#include <string.h>  // generated code measures dynamic statement texts with strlen

#include "sqlca.h"

#ifdef __cplusplus
extern "C" {
#endif

// Begins a statement of the program whose 40-byte identifier is given; the
// statement's outcome goes into *ca.
VANTOR_API int sqlastrt(const void* programId, void* reserved, struct sqlca* ca);

// Makes descriptor sqldaId (16 bits) ready for variableCount variables of
// the given section.  Kept between calls: the same statement finds it again.
VANTOR_API int sqlaaloc(int sqldaId, int variableCount, int section, void* reserved);

// Sets variable `index` (from 0) of a descriptor: its SQL type, length,
// address and the address of its int16 null indicator, or null.
VANTOR_API int sqlasetv(int sqldaId, int index, int sqlType, int length, void* address, void* indicator,
             void* reserved);

// Hands over the text of a dynamic statement for the following PREPARE or
// EXECUTE IMMEDIATE.
VANTOR_API int sqlasets(size_t textLength, const void* text, void* reserved);

// Runs a statement: callType 20 close, 21 commit, 22 rollback, 23 execute
// immediate, 24 execute a section, 25 fetch, 26 open, 27 prepare, 28 execute
// prepared; 0 for a descriptor id means none.
VANTOR_API int sqlacall(unsigned callType, int section, int inputSqldaId, int outputSqldaId, void* reserved);

// Ends the statement begun by sqlastrt.
VANTOR_API int sqlastop(void* reserved);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
