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
Status closeAll(RuntimeState& state, const Descriptor* input, Success& success);
// DISCONNECT DEFAULT: the latest connection the thread made without AS
// that is still open; -843 when there is none.
Status disconnectDefault(RuntimeState& state, const Descriptor* input, Success& success);
// The values of a CONNECT's host variables (its alias, its AS name), kept
// for the sqlestrd that follows (RuntimeState::connectValues).
Status connectValues(RuntimeState& state, const Descriptor* input, Success& success);

// The longest connection name a host variable may hold, in bytes (the
// longest alias, db::longestAlias, is as long).
constexpr size_t longestHeldName = 64;
// A name or alias held in a host variable (`what` says which, for the
// message): a character variable's text without the blanks around it, not
// empty, at most longestHeldName bytes, printable characters only.
// `names` says what an empty one fails to name.
Outcome<std::string> heldValue(const DescribedVariable& variable, const char* what, const char* names = "connection");
// AT, SET CONNECTION and DISCONNECT of a name held in a host variable: the
// name, from the first variable of the call's input descriptor, and in
// `rest` that descriptor without it, the statement's own variables.
// A statement's name held so (PREPARE :name ...) is taken the same way.
Outcome<std::string> takeHeldName(const Descriptor& given, Descriptor& rest, const char* what = "a connection name",
                                  const char* names = "connection");
// SET CONNECTION and DISCONNECT of the connection an at-section names
// (`name`, as the package has it).
Status setConnection(RuntimeState& state, const std::shared_ptr<ConnectionState>& named, const std::string& name,
                     Success& success);
Status disconnectNamed(RuntimeState& state, const std::shared_ptr<ConnectionState>& named, const std::string& name,
                       Success& success);
Status commitWork(RuntimeState& state, ConnectionState& session);
Status rollbackWork(RuntimeState& state, ConnectionState& session);

}  // namespace vantor::runtime
