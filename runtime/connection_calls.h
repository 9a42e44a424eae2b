// The calls on connections: CONNECT, SET CONNECTION, DISCONNECT in its
// three forms, COMMIT and ROLLBACK, and which connection a statement runs
// on (the package's at-sections).  The registry of connections by name is
// runtime/connections.h; a connection's own state is runtime/session.h.
#pragma once

#include <memory>
#include <string>

#include "runtime/state.h"

namespace vantor::runtime {

__attribute__((cold)) Failure notConnected();
__attribute__((cold)) Failure unknownConnection(const std::string& name);
// The thread's connection, which another thread disconnected.
__attribute__((cold)) Failure disconnected(const ConnectionState& session);

// Reads the program's routes (Program::routes) from its package.
Status learnRoutes(RuntimeState& state, Program& program);

// The work of the call types that run on connections, as the call table
// (runtime/dispatch.cpp) names it.
// DISCONNECT ALL: every connection the thread may name.
Status closeAll(RuntimeState& state, Success& success);
// SET CONNECTION and DISCONNECT of the connection an at-section names
// (`name`, as the package has it).
Status setConnection(RuntimeState& state, const std::shared_ptr<ConnectionState>& named, const std::string& name,
                     Success& success);
Status disconnectNamed(RuntimeState& state, const std::shared_ptr<ConnectionState>& named, const std::string& name,
                       Success& success);
Status commitWork(RuntimeState& state, ConnectionState& session);
Status rollbackWork(RuntimeState& state, ConnectionState& session);

}  // namespace vantor::runtime
