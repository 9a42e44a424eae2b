// The SQL communication area: every call of the run-time reports its outcome
// here (sqlcode, sqlstate, message tokens, warnings, row count).  Generated
// programs declare one as `sqlca sqlca;`, a variable named like its type, so
// every header names the type as `struct sqlca`.  The record itself is in
// vantor/sqlca_record.h, which the precompiler and its services share.
#ifndef VANTOR_SQLCA_H
#define VANTOR_SQLCA_H

#include "vantor/host_types.h"
#include "vantor/sqlca_record.h"

// The run-time's calls are the only names its library exports.
#ifndef VANTOR_API
#define VANTOR_API __attribute__((visibility("default")))
#endif

#endif
