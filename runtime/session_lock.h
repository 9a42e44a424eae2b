// The lock a session's statements hold while they run (runtime/session.h).
//
// Nearly always one thread alone uses a connection, and every statement
// takes the lock, so taking and releasing it when nobody waits must cost
// next to nothing: one atomic compare-exchange to take it, one exchange to
// release it, no call into the C library (a pthread mutex costs some fifty
// instructions a statement).  A thread that finds it taken sleeps on a
// futex until the holder releases it: the three-state lock of "Futexes Are
// Tricky" (0 free, 1 held, 2 held and a thread may be waiting).  The
// acquire and release orders make it a lock for ThreadSanitizer too.
#pragma once

#include <atomic>

namespace vantor::runtime {

class SessionLock {
public:
    SessionLock() = default;
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    void lock() {
        int expected = 0;
        if (__builtin_expect(!state_.compare_exchange_strong(expected, 1, std::memory_order_acquire), 0))
            wait(expected);
    }
    bool try_lock() {
        int expected = 0;
        return state_.compare_exchange_strong(expected, 1, std::memory_order_acquire);
    }
    void unlock() {
        if (__builtin_expect(state_.exchange(0, std::memory_order_release) == 2, 0)) wake();
    }

private:
    // Out of line: only a thread that met another one's lock gets here.
    __attribute__((noinline)) void wait(int seen);
    __attribute__((noinline)) void wake();

    std::atomic<int> state_{0};
};

}  // namespace vantor::runtime
