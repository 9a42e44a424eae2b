// The calls on connections: CONNECT and DISCONNECT, SET CONNECTION,
// COMMIT and ROLLBACK, the routes of the statements that run on a
// connection by name, and the names and aliases held in host variables.
#include <algorithm>
#include <cctype>
#include <cstdio>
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
        route.at = true;
        route.heldName = !section.inputs.empty();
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

// The latest connection this thread made that is still open (of those made
// without AS, when `ownOnly`), or null.
std::shared_ptr<ConnectionState> latestMade(RuntimeState& state, bool ownOnly) {
    for (auto made = state.made.rbegin(); made != state.made.rend(); ++made) {
        if (ownOnly && !made->own) continue;
        std::shared_ptr<ConnectionState> session = made->session.lock();
        if (session == nullptr) continue;
        std::lock_guard<SessionLock> lock(session->mutex());
        if (!session->closed()) return session;
    }
    return nullptr;
}

void noteMade(RuntimeState& state, const std::shared_ptr<ConnectionState>& session, bool own) {
    // Those gone are dropped here, so that a program that connects and
    // disconnects in a loop keeps a short list.
    state.made.erase(std::remove_if(state.made.begin(), state.made.end(),
                                    [](const RuntimeState::Made& made) { return made.session.expired(); }),
                     state.made.end());
    state.made.push_back({session, own});
}

// Ends a connection.  When it was the thread's current one, the latest
// connection the thread made that is still open becomes current, as
// programs written for other precompilers expect after DISCONNECT CURRENT.
Status closeSession(RuntimeState& state, const std::shared_ptr<ConnectionState>& session, Success& success) {
    connections().remove(*session);
    const bool wasCurrent = state.current == session;
    if (wasCurrent) state.current.reset();
    ConnectionState::Closing closing;
    {
        std::lock_guard<SessionLock> lock(session->mutex());
        closing = session->close();
    }
    if (wasCurrent) state.current = latestMade(state, false);
    if (closing.failure) return *closing.failure;
    noteClosing(*session, closing, success);
    return {};
}

}  // namespace

Status closeAll(RuntimeState& state, const Descriptor*, Success& success) {
    Status failure;
    for (const std::shared_ptr<ConnectionState>& session : connections().nameable(&state))
        if (Status closed = closeSession(state, session, success); !closed.ok() && failure.ok()) failure = closed;
    state.current.reset();
    state.made.clear();
    return failure;
}

Status disconnectDefault(RuntimeState& state, const Descriptor*, Success& success) {
    std::shared_ptr<ConnectionState> own = latestMade(state, true);
    if (own == nullptr)
        return Failure{sqlcodes::unknownConnection, "",
                       "DISCONNECT DEFAULT ends the connection this thread made without AS, and it has none open"};
    return closeSession(state, own, success);
}

Outcome<std::string> heldValue(const DescribedVariable& v, const char* what, const char* names) {
    if (v.misfit != Misfit::None)
        return Failure{
            sqlcodes::hostVariableTooSmall, "",
            std::string("the host variable that holds ") + what + " is declared longer than the object at its address"};
    if (v.form != HostForm::Text && v.form != HostForm::Fixed && v.form != HostForm::Bytes)
        return Failure{sqlcodes::typeMismatch, "",
                       std::string("the host variable that holds ") + what + " is no character variable"};
    if (v.address == nullptr)
        return Failure{sqlcodes::invalidCallArgument, "",
                       std::string("the host variable that holds ") + what + " has a null address"};
    if (v.indicator != nullptr && *v.indicator < 0)
        return Failure{sqlcodes::invalidCallArgument, "", std::string(what) + " is NULL: its indicator is below 0"};
    const char* data = static_cast<const char*>(v.address);
    std::string_view text(data, strnlen(data, v.length));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty())
        return Failure{sqlcodes::invalidCallArgument, "",
                       std::string(what) + " held in a host variable is empty: it names no " + names};
    if (text.size() > longestHeldName)
        return Failure{sqlcodes::invalidCallArgument, "",
                       std::string(what) + " held in a host variable is " + std::to_string(text.size()) +
                           " bytes long: at most " + std::to_string(longestHeldName) + " are taken"};
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "0x%02x", unsigned(static_cast<unsigned char>(c)));
            return Failure{sqlcodes::invalidCallArgument, "",
                           std::string(what) + " held in a host variable holds a control character (" + code +
                               "): names hold printable characters only"};
        }
    return std::string(text);
}

Outcome<std::string> takeHeldName(const Descriptor& given, Descriptor& rest, const char* what, const char* names) {
    Outcome<std::string> name = heldValue(given.variables[0], what, names);
    if (!name) return name;
    rest.variables.assign(given.variables.begin() + 1, given.variables.begin() + given.count);
    rest.count = given.count - 1;
    rest.misfits = given.misfits - (given.variables[0].misfit != Misfit::None ? 1 : 0);
    rest.broken = given.broken;
    rest.allocated = true;
    rest.version = given.version;
    return name;
}

Status connectValues(RuntimeState& state, const Descriptor* input, Success&) {
    RuntimeState::ConnectValues& held = state.connectValues;
    held = {};
    held.given = true;
    if (input != nullptr)
        for (uint32_t i = 0; i < input->count; ++i) {
            Outcome<std::string> value =
                heldValue(input->variables[i], i == 0 ? "the first value of CONNECT" : "the second value of CONNECT");
            if (!value) {
                held.refused = value.error();
                return value.error();
            }
            held.values.push_back(std::move(*value));
        }
    return {};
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

// The database-name text of CONNECT: the alias, then AS and the name.  A
// word that begins with ':' stands for a host variable's value, handed
// over by the call before sqlestrd (callConnectValues), in order.
struct ConnectText {
    std::string alias;
    std::string name;  // empty without AS
    bool nameHeld = false;  // the name came from a host variable: used as it is
    bool wellFormed = false;
    std::string missingValue;  // why a ':' has no value, when one has none
};

ConnectText connectText(const unsigned char* text, RuntimeState::ConnectValues& held) {
    ConnectText parsed;
    if (text == nullptr) return parsed;
    const char* bytes = reinterpret_cast<const char*>(text);
    const size_t length = strnlen(bytes, 1024);
    std::vector<std::string> words;
    std::vector<bool> fromValue;
    size_t nextValue = 0;
    for (size_t i = 0; i < length;) {
        while (i < length && std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        size_t start = i;
        while (i < length && !std::isspace(static_cast<unsigned char>(bytes[i]))) ++i;
        if (i == start) continue;
        const bool value = bytes[start] == ':';
        if (value && nextValue >= held.values.size()) {
            parsed.missingValue = held.given ? "CONNECT names more host variables than were handed over"
                                             : "CONNECT names a host variable whose value was not handed over first";
            words.emplace_back();
        } else {
            words.push_back(value ? held.values[nextValue++] : std::string(bytes + start, i - start));
        }
        fromValue.push_back(value);
    }
    if (words.size() == 1) parsed.alias = words[0], parsed.wellFormed = true;
    if (words.size() == 3 && !fromValue[1] && sameName(words[1], "AS")) {
        parsed.alias = words[0], parsed.name = words[2], parsed.wellFormed = true;
        parsed.nameHeld = fromValue[2];
    }
    if (!parsed.wellFormed && !words.empty()) parsed.alias = std::string(bytes, length);
    return parsed;
}

}  // namespace

void connect(RuntimeState& state, const unsigned char* alias, char mode, struct sqlca* ca) {
    // The values a call handed over are for this CONNECT only.
    RuntimeState::ConnectValues held = std::move(state.connectValues);
    state.connectValues = {};
    if (!held.refused.ok()) return reportFailure(ca, held.refused.error());
    const ConnectText text = connectText(alias, held);
    if (!text.missingValue.empty()) return reportFailure(ca, invalid(text.missingValue + ": precompile it again"));
    if (text.alias.empty()) return reportFailure(ca, invalid("CONNECT without a database name"));
    if (!text.wellFormed)
        return reportFailure(ca, invalid("CONNECT TO \"" + text.alias + "\": write CONNECT TO database [AS name]"));
    if (std::string defect = db::aliasDefect(text.alias); !defect.empty())
        return reportFailure(ca, {sqlcodes::databaseNotFound, "", defect});
    if (!text.name.empty() && !text.nameHeld)
        if (std::string defect = db::aliasDefect(text.name); !defect.empty())
            return reportFailure(ca, invalid("connection name " + text.name + ": letters, digits and _ only"));
    if (mode != 'S' && mode != 'X')
        return reportFailure(ca, invalid(std::string("connect mode '") + mode + "' is neither S nor X"));
    // AS name makes a connection of the program's; without AS it is the
    // thread's own, named by its alias.  A written name is folded as SQL
    // folds names; one held in a variable is kept as it is (both compare
    // with letter case ignored).
    const std::string name = text.nameHeld ? text.name : upperName(text.name.empty() ? text.alias : text.name);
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
    noteMade(state, session, owner != nullptr);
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
    if (Status status = closeAll(state, nullptr, success); !status.ok()) return reportFailure(ca, status.error());
    reportSuccess(ca, success);
}

}  // namespace vantor::runtime
