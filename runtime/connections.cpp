// The program's connections by name: see connections.h.
#include "runtime/connections.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace vantor::runtime {

bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string upperName(std::string name) {
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

std::shared_ptr<ConnectionState> Connections::find(const std::string& name, Owner thread) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A thread's own connection of the name comes before the program's.
    std::shared_ptr<ConnectionState> found;
    for (const Entry& entry : entries_) {
        if (!sameName(entry.session->name(), name)) continue;
        if (entry.owner == thread && thread != nullptr) return entry.session;
        if (entry.owner == nullptr) found = entry.session;
    }
    return found;
}

bool Connections::add(std::shared_ptr<ConnectionState> session, Owner owner, Owner thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const Entry& entry : entries_) {
        if (!sameName(entry.session->name(), session->name())) continue;
        // A program's name must be free for every thread; a thread's own
        // name only among what that thread can name.
        if (owner == nullptr || entry.owner == nullptr || entry.owner == thread) return false;
    }
    entries_.push_back({std::move(session), owner});
    return true;
}

void Connections::remove(const ConnectionState& session) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                  [&](const Entry& entry) { return entry.session.get() == &session; }),
                   entries_.end());
}

std::vector<std::shared_ptr<ConnectionState>> Connections::nameable(Owner thread) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<ConnectionState>> sessions;
    for (const Entry& entry : entries_)
        if (entry.owner == nullptr || entry.owner == thread) sessions.push_back(entry.session);
    return sessions;
}

std::vector<std::shared_ptr<ConnectionState>> Connections::takeOwnedBy(Owner thread) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<ConnectionState>> taken;
    auto kept = std::remove_if(entries_.begin(), entries_.end(), [&](Entry& entry) {
        if (entry.owner != thread) return false;
        taken.push_back(entry.session);
        return true;
    });
    entries_.erase(kept, entries_.end());
    return taken;
}

std::vector<std::shared_ptr<ConnectionState>> Connections::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::shared_ptr<ConnectionState>> sessions;
    for (const Entry& entry : entries_) sessions.push_back(entry.session);
    return sessions;
}

namespace {

// Set when the registry is gone at the program's end: a thread that ends
// after that has nothing to take out of it.
std::atomic<bool> registryGone{false};

struct Registry {
    Connections connections;
    ~Registry() { registryGone = true; }
};

}  // namespace

Connections& connections() {
    static Registry registry;
    return registry.connections;
}

bool connectionsAvailable() { return !registryGone; }

}  // namespace vantor::runtime
