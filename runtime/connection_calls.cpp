// The calls on connections: CONNECT and DISCONNECT, SET CONNECTION,
// COMMIT and ROLLBACK, and the routes of the statements that run on a
// connection by name.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include "interface/code_table.h"
#include "runtime/call.h"
#include "runtime/connection_calls.h"
#include "runtime/connections.h"

namespace vantor::runtime {

Failure notConnected() {
    return {sqlcodes::notConnected, "", "not connected to a database: CONNECT TO one first"};
}

Failure unknownConnection(const std::string& name) {
    return {sqlcodes::unknownConnection, "",
            "no connection is named " + name + ": CONNECT TO database AS " + name +
                " first (a connection made without AS is named by its alias, for its own thread only)"};
}

Failure disconnected(const ConnectionState& session) {
    return {sqlcodes::notConnected, "",
            "connection " + session.name() + " was disconnected: CONNECT again, or SET CONNECTION to another one"};
}

namespace {

void setRoutes(Program& program, const db::Package& package) {
    program.routes.clear();
    program.anyRoute = false;
    for (const db::Section& section : package.sections) {
        if (section.kind != db::SectionKind::At) continue;
        if (program.routes.size() <= section.number) program.routes.resize(size_t(section.number) + 1);
        Program::Route& route = program.routes[section.number];
        route.connection = section.cursorName;
        route.target = uint16_t(std::strtoul(section.sql.c_str(), nullptr, 10));
        program.anyRoute = true;
    }
    program.routesKnown = true;
}

}  // namespace

// Which statements run on which connection is in the program's package:
// read from the thread's current connection, else from the first other
// connection the thread may name that holds the package.  Without any,
// the current connection's failure (-805 naming its database).
__attribute__((noinline)) Status learnRoutes(RuntimeState& state, Program& program) {
    std::vector<std::shared_ptr<ConnectionState>> candidates;
    if (state.current) candidates.push_back(state.current);
    for (std::shared_ptr<ConnectionState>& session : connections().nameable(&state))
        if (session != state.current) candidates.push_back(std::move(session));
    std::optional<Failure> first;
    for (const std::shared_ptr<ConnectionState>& session : candidates) {
        std::lock_guard<SessionLock> lock(session->mutex());
        if (session->closed()) continue;
        ProgramBinding* binding = session->readyBinding(program);
        if (binding == nullptr) {
            Outcome<ProgramBinding*> loaded = session->load(program);
            if (!loaded) {
                if (!first) first = loaded.error();
                continue;
            }
            binding = *loaded;
        }
        setRoutes(program, binding->package);
        return {};
    }
    if (first) return *first;
    return notConnected();
}

namespace {

// Disconnecting says what it undid: a warning (sqlcode 0, sqlwarn[0] 'W',
// SQLSTATE 01V01) when a transaction was open or cursors were.
void noteClosing(const ConnectionState& session, const ConnectionState::Closing& closing, Success& success) {
    if (!closing.workRolledBack && closing.cursorsClosed == 0) return;
    // Short enough for sqlerrmc's 70 bytes with a name of a few letters.
    if (!success.warning.empty()) success.warning += "; ";
    success.warning += "connection " + session.name() + " disconnected:";
    if (closing.workRolledBack) success.warning += " transaction rolled back";
    if (closing.workRolledBack && closing.cursorsClosed != 0) success.warning += ",";
    if (closing.cursorsClosed != 0)
        success.warning += " " + std::to_string(closing.cursorsClosed) +
                           (closing.cursorsClosed == 1 ? " cursor" : " cursors") + " closed";
}

Status closeSession(RuntimeState& state, const std::shared_ptr<ConnectionState>& session, Success& success) {
    connections().remove(*session);
    if (state.current == session) state.current.reset();
    ConnectionState::Closing closing;
    {
        std::lock_guard<SessionLock> lock(session->mutex());
        closing = session->close();
    }
    if (closing.failure) return *closing.failure;
    noteClosing(*session, closing, success);
    return {};
}

}  // namespace

Status closeAll(RuntimeState& state, Success& success) {
    Status failure;
    for (const std::shared_ptr<ConnectionState>& session : connections().nameable(&state))
        if (Status closed = closeSession(state, session, success); !closed.ok() && failure.ok()) failure = closed;
    state.current.reset();
    return failure;
}

Status setConnection(RuntimeState& state, const std::shared_ptr<ConnectionState>& named, const std::string& name,
                     Success&) {
    std::lock_guard<SessionLock> lock(named->mutex());
    if (named->closed()) return unknownConnection(name);
    state.current = named;
    return {};
}

Status disconnectNamed(RuntimeState& state, const std::shared_ptr<ConnectionState>& named, const std::string&,
                       Success& success) {
    return closeSession(state, named, success);
}

Status commitWork(RuntimeState&, ConnectionState& session) { return session.commit(); }
Status rollbackWork(RuntimeState&, ConnectionState& session) { return session.rollback(); }

namespace {

// The database-name text of CONNECT: the alias, then AS and the name.
struct ConnectText {
    std::string alias;
    std::string name;  // empty without AS
    bool wellFormed = false;
};

ConnectText connectText(const unsigned char* text) {
    ConnectText parsed;
    if (text == nullptr) return parsed;
    const char* bytes = reinterpret_cast<const char*>(text);
    const size_t length = strnlen(bytes, 1024);
    std::vector<std::string> words;
    for (size_t i = 0; i < length;) {
        while (i < length && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        size_t start = i;
        while (i < length && !std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i > start) words.emplace_back(bytes + start, i - start);
    }
    if (words.size() == 1) parsed.alias = words[0], parsed.wellFormed = true;
    if (words.size() == 3 && sameName(words[1], "AS"))
        parsed.alias = words[0], parsed.name = words[2], parsed.wellFormed = true;
    if (!parsed.wellFormed && !words.empty()) parsed.alias = std::string(bytes, length);
    return parsed;
}

}  // namespace

void connect(RuntimeState& state, const unsigned char* alias, char mode, struct sqlca* ca) {
    const ConnectText text = connectText(alias);
    if (text.alias.empty()) return reportFailure(ca, invalid("CONNECT without a database name"));
    if (!text.wellFormed)
        return reportFailure(ca, invalid("CONNECT TO \"" + text.alias + "\": write CONNECT TO database [AS name]"));
    if (std::string defect = db::aliasDefect(text.alias); !defect.empty())
        return reportFailure(ca, {sqlcodes::databaseNotFound, "", defect});
    if (!text.name.empty())
        if (std::string defect = db::aliasDefect(text.name); !defect.empty())
            return reportFailure(ca, invalid("connection name " + text.name + ": letters, digits and _ only"));
    if (mode != 'S' && mode != 'X')
        return reportFailure(ca, invalid(std::string("connect mode '") + mode + "' is neither S nor X"));
    // AS name makes a connection of the program's; without AS it is the
    // thread's own, named by its alias.
    const std::string name = upperName(text.name.empty() ? text.alias : text.name);
    const void* owner = text.name.empty() ? static_cast<const void*>(&state) : nullptr;
    if (std::shared_ptr<ConnectionState> known = connections().find(name, &state)) {
        std::unique_lock<SessionLock> lock(known->mutex());
        // A connection that broke is replaced, whatever it was to: its
        // work is gone with it (the statement that met the break said so),
        // and a new connection may reach another server (a multi-host URI
        // finds the new primary after a failover).
        const bool broken = known->closed() || known->connection().broken();
        if (!broken && sameName(known->alias(), text.alias)) {
            // Connecting again to the same database keeps the connection,
            // its transaction and cursors; it becomes current.
            lock.unlock();
            state.current = known;
            return reportSuccess(ca, {});
        }
        if (!broken)
            return reportFailure(ca, {sqlcodes::connectionNameInUse, "",
                                      "connection name " + name + " is in use for database " + known->alias() +
                                          ": DISCONNECT " + name + " first, or name this connection with AS"});
        lock.unlock();
        Success ignored;
        (void)closeSession(state, known, ignored);
    }
    Outcome<std::unique_ptr<ConnectionState>> opened = ConnectionState::open(text.alias, mode);
    if (!opened) return reportFailure(ca, opened.error());
    std::shared_ptr<ConnectionState> session(std::move(*opened));
    session->setName(name);
    if (!connections().add(session, owner, &state))
        return reportFailure(ca, {sqlcodes::connectionNameInUse, "",
                                  "connection name " + name + " is in use by another thread's connection: give "
                                  "this one another name with AS"});
    state.current = std::move(session);
    reportSuccess(ca, {});
}

void disconnect(RuntimeState& state, struct sqlca* ca) {
    std::shared_ptr<ConnectionState> session = state.current;
    if (session == nullptr) return reportSuccess(ca, {});
    Success success;
    if (Status status = closeSession(state, session, success); !status.ok()) return reportFailure(ca, status.error());
    reportSuccess(ca, success);
}

void disconnectAll(RuntimeState& state, struct sqlca* ca) {
    Success success;
    if (Status status = closeAll(state, success); !status.ok()) return reportFailure(ca, status.error());
    reportSuccess(ca, success);
}

}  // namespace vantor::runtime
