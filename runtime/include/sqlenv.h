// The run-time calls that start and stop the use of a database, and the one
// that turns an sqlca into a readable message.
#ifndef VANTOR_SQLENV_H
#define VANTOR_SQLENV_H

#include "sqlca.h"

#ifdef __cplusplus
extern "C" {
#endif

// Connects to the database an alias names (blanks around it are ignored,
// letter case too); mode 'S' shares it, 'X' uses it exclusively.
VANTOR_API int sqlestrd(const unsigned char* alias, char mode, struct sqlca* ca);

// Ends the use of the database; work not committed is rolled back.
VANTOR_API int sqlestpd(struct sqlca* ca);

// Writes the message for the outcome in *ca into buffer (NUL-terminated,
// at most bufferSize bytes, lines broken at lineWidth when it is above 0).
// Returns the number of bytes written without the NUL, or a negative value
// when the buffer cannot hold anything.
VANTOR_API int sqlaintp(char* buffer, int bufferSize, int lineWidth, const struct sqlca* ca);

// The sqlca that holds the calling thread's last outcome.  Threads that run
// statements at once all hand the run-time the program's one `sqlca`; only
// the first thread that handed it in writes it (until that thread ends),
// the others find their outcome here.  A file precompiled with /T declares
// its `sqlca` as this thread's own, so that there `sqlca` is always the
// thread's own result.  Valid until the thread ends.
VANTOR_API struct sqlca* vantor_sqlca(void);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif
