// The session lock's slow half: sleeping on the futex and waking a sleeper.
#include "runtime/session_lock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vantor::runtime {

namespace {

int* futexWord(std::atomic<int>& state) {
    static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex is the atomic's own word");
    return reinterpret_cast<int*>(&state);
}

}  // namespace

void SessionLock::wait(int seen) {
    // Marked 2 before sleeping, so that the holder's release wakes someone;
    // every thread that takes the lock from here leaves it at 2, as another
    // one may still sleep.
    if (seen != 2) seen = state_.exchange(2, std::memory_order_acquire);
    while (seen != 0) {
        // Returns at once when the word is no longer 2 (released meanwhile),
        // or on a signal: the exchange below tells which.
        syscall(SYS_futex, futexWord(state_), FUTEX_WAIT_PRIVATE, 2, nullptr, nullptr, 0);
        seen = state_.exchange(2, std::memory_order_acquire);
    }
}

void SessionLock::wake() { syscall(SYS_futex, futexWord(state_), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

}  // namespace vantor::runtime
