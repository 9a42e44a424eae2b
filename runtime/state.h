// The run-time's state, all in one place: the programs seen, the statement
// in progress and the current connection.  Each thread has its own (the
// connection a thread made or set is the one its statements use), so
// nothing in it is shared and nothing needs a lock; what threads do share
// is the program's sqlca, see resultArea(), the program's connections by
// name (runtime/connections.h, each with its own lock), and the stamps of
// descriptors, drawn from one atomic counter.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "runtime/include/sqlca.h"
#include "runtime/program.h"
#include "runtime/session.h"

namespace vantor::runtime {

// The last failure's whole message: sqlerrmc holds only 70 bytes of it.
struct LastFailure {
    const struct sqlca* ca = nullptr;
    int32_t code = 0;
    std::string message;
};

struct RuntimeState {
    ProgramRegistry programs;
    Program* program = nullptr;       // of the statement sqlastrt began
    struct sqlca* ca = nullptr;       // where that statement's outcome goes
    // This thread's own result area (vantor_sqlca): the outcome goes there
    // when a caller gives no sqlca, or one another thread writes.
    struct sqlca spare{};
    // The last sqlca a caller gave, and where its outcomes go.
    const struct sqlca* lastGiven = nullptr;
    struct sqlca* lastTarget = &spare;
    // The thread's current connection: its statements run there unless
    // AT names another.
    std::shared_ptr<ConnectionState> current;
    // The connections this thread made, oldest first: when it disconnects
    // its current one, the latest still open becomes current.  `own` for
    // one made without AS (DISCONNECT DEFAULT ends the latest of those).
    struct Made {
        std::weak_ptr<ConnectionState> session;
        bool own = false;
    };
    std::vector<Made> made;
    // What a CONNECT takes from host variables (its alias, its AS name, in
    // the order they stand), handed over by the call right before its
    // sqlestrd, which takes them; or why they cannot be used.
    struct ConnectValues {
        bool given = false;
        std::vector<std::string> values;
        Status refused;
    };
    ConnectValues connectValues;
    LastFailure lastFailure;
    // The descriptor the last sqlaaloc of this statement made ready, for the
    // sqlasetv calls that follow it.
    Descriptor* described = nullptr;
    uint16_t describedId = 0;
    // A stamp for a descriptor that changed (Descriptor::version), unique
    // across threads: a section on a connection that threads share keeps
    // what it worked out for one stamp.
    static uint64_t nextDescriptorVersion() { return descriptorChanges.fetch_add(1, std::memory_order_relaxed) + 1; }
    static std::atomic<uint64_t> descriptorChanges;

    struct sqlca* area() { return ca != nullptr ? ca : &spare; }

    // Where the outcome of a call given `given` goes: `given` itself while
    // this thread is the one that writes it (the first thread to give it,
    // until that thread ends), else this thread's own area, so that threads
    // that share the program's one sqlca never write it at once.  Asked
    // once per statement; the answer for the same sqlca is kept.
    struct sqlca* resultArea(struct sqlca* given) {
        if (given == nullptr) return &spare;
        if (given != lastGiven) {
            lastGiven = given;
            lastTarget = claimArea(given) ? given : &spare;
        }
        return lastTarget;
    }
    // True when this thread may write `given` (claims it when no thread has).
    bool claimArea(struct sqlca* given);

    RuntimeState() = default;
    RuntimeState(const RuntimeState&) = delete;
    RuntimeState& operator=(const RuntimeState&) = delete;
    ~RuntimeState();
};

// The calling thread's state, made on its first call (a program's global
// constructors may already call the run-time) and gone with the thread.
// Initial-exec TLS: reaching it costs one load from the thread pointer.
// __thread, not thread_local: a thread_local defined in another file is
// reached through a call that checks for its initialisation, on every call.
extern __thread RuntimeState* threadState __attribute__((tls_model("initial-exec"), visibility("hidden")));
RuntimeState& makeThreadState();

inline RuntimeState& runtimeState() {
    RuntimeState* state = threadState;
    if (__builtin_expect(state == nullptr, 0)) return makeThreadState();
    return *state;
}

// The calls behind sqlacall, sqlestrd and sqlestpd; each reports into ca.
void runCall(RuntimeState& state, unsigned callType, int section, int inputSqldaId, int outputSqldaId);
void connect(RuntimeState& state, const unsigned char* alias, char mode, struct sqlca* ca);
void disconnect(RuntimeState& state, struct sqlca* ca);
// DISCONNECT ALL: every connection the thread may name.
void disconnectAll(RuntimeState& state, struct sqlca* ca);

}  // namespace vantor::runtime
