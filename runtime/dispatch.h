// The slow way of a call, for the prepared path (runtime/prepared_path.cpp)
// to fall back on: finding everything a call works on and running it
// (runtime/dispatch.cpp), and the message of a failure that looks at the
// other connections.
#pragma once

#include <memory>

#include "runtime/state.h"

namespace vantor::runtime {

// What a call ran on, for a failure's message that looks elsewhere.
struct Used {
    ConnectionState* session = nullptr;        // the thread's current connection, or `routed`
    std::shared_ptr<ConnectionState> routed;   // the one an at-section named, kept alive
    int section = 0;
};

// A call the slow way: found in full, then run and reported.
__attribute__((noinline)) void runFound(RuntimeState& state, unsigned callType, int section, int inputSqldaId,
                                        int outputSqldaId);

// A cursor or prepared statement that is not open or not prepared on the
// connection a statement ran on may be so on another: the message says
// which.  Looked for after the statement let go of its connection, one
// connection at a time.
__attribute__((noinline, cold)) void explainElsewhere(RuntimeState& state, const Used& used, Failure& failure);

}  // namespace vantor::runtime
