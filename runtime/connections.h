// The program's connections: every session made by CONNECT, by name, and
// which of them a thread may name.  A connection made with AS name is the
// program's, and any thread may name it; one made without AS is named by
// its alias and belongs to the thread that made it (so that two threads
// each connecting to SAMPLE get a connection each).  The registry is the
// one program-wide object of the run-time; its mutex guards the list only,
// never a session's work (each session has its own mutex).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/session.h"

namespace vantor::runtime {

class Connections {
public:
    // Who may name a connection: nullptr for the program's, else the
    // thread state that owns it.
    using Owner = const void*;

    // The connection a thread with this owner may name (case ignored).
    std::shared_ptr<ConnectionState> find(const std::string& name, Owner thread) const;
    // Adds a session under its name; false when the thread can already
    // name a connection so.
    bool add(std::shared_ptr<ConnectionState> session, Owner owner, Owner thread);
    void remove(const ConnectionState& session);
    // Every connection a thread may name, the program's and its own.
    std::vector<std::shared_ptr<ConnectionState>> nameable(Owner thread) const;
    // Takes the connections a thread owns out of the registry (the thread
    // ends): the caller closes them.
    std::vector<std::shared_ptr<ConnectionState>> takeOwnedBy(Owner thread);
    // Every connection, for a failure's message that looks for where a
    // cursor or a prepared statement is.
    std::vector<std::shared_ptr<ConnectionState>> all() const;

private:
    struct Entry {
        std::shared_ptr<ConnectionState> session;
        Owner owner;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

Connections& connections();
// False once the program's static objects are gone (the registry with
// them, its connections rolled back as they closed).
bool connectionsAvailable();

// Names compared as SQL compares ordinary names: letter case ignored.
bool sameName(const std::string& a, const std::string& b);
std::string upperName(std::string name);

}  // namespace vantor::runtime
