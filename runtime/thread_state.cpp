// Each thread's run-time state, and which thread writes a shared sqlca.
#include <atomic>
#include <cstdio>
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

// A thread that hands in an sqlca another thread writes is a second thread
// on the program's one sqlca (a program built without /T): its outcomes go
// to its own area, and the program's WHENEVER checks and its reads of
// sqlca, which see the first thread's, would miss its errors without a
// word.  So the run-time says it once, the one message it prints of its
// own.  Asked when a thread's sqlca changes, not per statement.
void noticeSecondThread() {
    static std::atomic<bool> told{false};
    if (told.exchange(true, std::memory_order_relaxed)) return;
    static const char notice[] =
        "vantor: a second thread runs SQL statements with the program's one sqlca, which only the first thread's "
        "outcomes fill: this thread's errors reach neither sqlca nor WHENEVER (vantor_sqlca() holds them); "
        "precompile with /T to give each thread its own sqlca\n";
    std::fputs(notice, stderr);
    std::fflush(stderr);
}

}  // namespace

RuntimeState& makeThreadState() {
    static thread_local ThreadEnd end;
    (void)end;
    threadState = new RuntimeState();
    return *threadState;
}

bool RuntimeState::claimArea(struct sqlca* given) {
    bool own;
    {
        Claims& all = claims();
        std::lock_guard<std::mutex> held(all.lock);
        const RuntimeState*& writer = all.writers[given];
        if (writer == nullptr) writer = this;
        own = writer == this;
    }
    if (!own) noticeSecondThread();
    return own;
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
