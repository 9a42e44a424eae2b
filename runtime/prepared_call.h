// The prepared path: what the last run of a statement found, so that its
// next run goes straight to the work.
//
// The generated code makes the same calls for a statement every time it
// runs: sqlacall with the same call type, section and descriptors, on the
// thread's current connection.  The first run finds everything the slow way
// (the section's binding and entry on the connection, the descriptors,
// every check that refuses a call) and leaves a PreparedCall in the
// program's slot for the section; a later sqlacall whose call type and
// descriptor ids are the same, on the same connection, with descriptors
// that did not change, runs the section's work at once.
//
// Key: (thread, program, section number): the record lives in the
// thread's Program.  Bound: one per section a thread ran.
//
// Dropped (the next run finds everything again, and records anew) when:
// - the call type or a descriptor id differs, or the thread's current
//   connection is another one (CONNECT, SET CONNECTION, DISCONNECT);
// - a descriptor changed (its version, stamped on every change of a
//   variable or the count, and when it is described wrongly), or the
//   program's descriptor table moved;
// - the session's stamp changed: a package loaded on it (bindings may
//   move), or the session closed (then the slow way reports it);
// - whatever the work itself checks stays checked on every run: an open
//   cursor, the output paths and input checks made for the descriptor's
//   version (a PREPARE or a new EXECUTE IMMEDIATE text makes them anew),
//   the transaction, the statement's own re-preparing after DDL (the
//   database layer).
// Only FETCH and the execution of a section take it, never through an
// at-section (AT, routed statements) or an SQLDA (USING DESCRIPTOR).
#pragma once

#include <cstdint>

#include "runtime/descriptor.h"

namespace vantor::runtime {

class ConnectionState;
struct ProgramBinding;
struct SectionEntry;

struct PreparedCall {
    unsigned callType = 0;  // 0: nothing recorded
    uint64_t descriptorIds = 0;
    ConnectionState* session = nullptr;
    uint64_t sessionStamp = 0;
    ProgramBinding* binding = nullptr;
    SectionEntry* entry = nullptr;
    const Descriptor* descriptorsAt = nullptr;  // the program's descriptor table then
    Descriptor* input = nullptr;
    uint64_t inputVersion = 0;
    Descriptor* output = nullptr;
    uint64_t outputVersion = 0;

    // Both ids whole: sqlacall takes any int.
    static uint64_t idsOf(int inputId, int outputId) {
        return uint64_t(uint32_t(inputId)) | uint64_t(uint32_t(outputId)) << 32;
    }
};

}  // namespace vantor::runtime
