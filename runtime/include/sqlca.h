// The SQL communication area: every call of the run-time reports its outcome
// here (sqlcode, sqlstate, message tokens, warnings, row count).  Generated
// programs declare one as `sqlca sqlca;`, a variable named like its type, so
// every header names the type as `struct sqlca`.  The record itself is in
// vantor/sqlca_record.h (interface/include/ in the source tree), which the
// precompiler and its services share.
#ifndef VANTOR_SQLCA_H
#define VANTOR_SQLCA_H

#include "vantor/host_types.h"

// Every generated file's prologue defines `sqlca`, `_sqlfound`, `_sqlerror`,
// `_sqlwarn` and `_RC`.  Declared weak here, before the record's type (the
// compiler takes a weak name only before its first declaration, and
// `sqlca` is first declared as a type), the definitions of several
// generated files linked into one program merge into one of each: one
// sqlca for the program.  GCC only; a file that defines none of them
// is unaffected.
#if defined(__GNUC__) && !defined(__clang__) && !defined(VANTOR_PER_THREAD)
#pragma weak sqlca
#pragma weak _sqlfound
#pragma weak _sqlerror
#pragma weak _sqlwarn
#pragma weak _RC
#endif

#include "vantor/sqlca_record.h"

// The run-time's calls are the only names its library exports.
#ifndef VANTOR_API
#define VANTOR_API __attribute__((visibility("default")))
#endif

#endif
