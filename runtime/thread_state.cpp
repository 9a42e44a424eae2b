// Each thread's run-time state, and which thread writes a shared sqlca.
#include <mutex>
#include <unordered_map>

#include "runtime/connections.h"
#include "runtime/state.h"

namespace vantor::runtime {

__thread RuntimeState* threadState = nullptr;

namespace {

// The sqlca areas callers gave, each with the thread that writes it.
// Never destroyed: threads may end after the program's static objects.
struct Claims {
    std::mutex lock;
    std::unordered_map<const struct sqlca*, const RuntimeState*> writers;
};

Claims& claims() {
    static Claims* all = new Claims;
    return *all;
}

// Deletes the thread's state when the thread ends: its connection rolls
// back what it did not commit, as at the end of a program.
struct ThreadEnd {
    ~ThreadEnd() {
        RuntimeState* state = threadState;
        threadState = nullptr;
        delete state;
    }
};

}  // namespace

RuntimeState& makeThreadState() {
    static thread_local ThreadEnd end;
    (void)end;
    threadState = new RuntimeState();
    return *threadState;
}

bool RuntimeState::claimArea(struct sqlca* given) {
    Claims& all = claims();
    std::lock_guard<std::mutex> held(all.lock);
    const RuntimeState*& writer = all.writers[given];
    if (writer == nullptr) writer = this;
    return writer == this;
}

std::atomic<uint64_t> RuntimeState::descriptorChanges{0};

RuntimeState::~RuntimeState() {
    // The connections the thread made without AS go with it, rolled back;
    // those made with AS are the program's and stay.
    current.reset();
    if (connectionsAvailable())
        for (const std::shared_ptr<ConnectionState>& session : connections().takeOwnedBy(this)) {
            std::lock_guard<SessionLock> held(session->mutex());
            (void)session->close();
        }
    // A thread that ends gives back the areas it wrote.
    Claims& all = claims();
    std::lock_guard<std::mutex> held(all.lock);
    for (auto it = all.writers.begin(); it != all.writers.end();) {
        if (it->second == this) it = all.writers.erase(it);
        else ++it;
    }
}

}  // namespace vantor::runtime
