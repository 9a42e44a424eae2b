// The run-time's program-wide state, all in one place: the programs seen,
// the statement in progress and the connection.  The run-time is
// single-threaded, as the programs that call it are.
#pragma once

#include <memory>
#include <string>

#include "runtime/include/sqlca.h"
#include "runtime/program.h"
#include "runtime/session.h"

namespace vantor::runtime {

// The last failure's whole message: sqlerrmc holds only 70 bytes of it.
struct LastFailure {
    const struct sqlca* ca = nullptr;
    int32_t code = 0;
    std::string message;
};

struct RuntimeState {
    ProgramRegistry programs;
    Program* program = nullptr;       // of the statement sqlastrt began
    struct sqlca* ca = nullptr;       // where that statement's outcome goes
    struct sqlca spare{};             // stands in when a caller gives no sqlca
    std::unique_ptr<Session> session;
    LastFailure lastFailure;
    // The descriptor the last sqlaaloc of this statement made ready, for the
    // sqlasetv calls that follow it.
    Descriptor* described = nullptr;
    uint16_t describedId = 0;
    // The last stamp given to a descriptor that changed (Descriptor::version).
    uint64_t descriptorChanges = 0;
    uint64_t nextDescriptorVersion() { return ++descriptorChanges; }

    struct sqlca* area() { return ca != nullptr ? ca : &spare; }
};

// One object for the whole program.  The library's own initialisation runs
// before the program's, so a program's global constructors may already call
// the run-time; hidden, so that every call reaches it directly.
extern RuntimeState theRuntimeState __attribute__((visibility("hidden")));

inline RuntimeState& runtimeState() { return theRuntimeState; }

// The calls behind sqlacall, sqlestrd and sqlestpd; each reports into ca.
void runCall(RuntimeState& state, unsigned callType, int section, int inputSqldaId, int outputSqldaId);
void connect(RuntimeState& state, const unsigned char* alias, char mode, struct sqlca* ca);
void disconnect(RuntimeState& state, struct sqlca* ca);

}  // namespace vantor::runtime
