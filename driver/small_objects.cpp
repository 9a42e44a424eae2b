// vprep's own operator new and delete for small objects.  A precompile
// makes and drops some thirty strings and vectors per statement, nearly
// all of them under 256 bytes; the C library's allocator spends about 140
// instructions on each pair, this one about 20.  Blocks come from 64 KiB
// spans, each of one size class (16, 32, ... 256 bytes), in one stretch of
// address space reserved at the first allocation; a freed block goes onto
// its class's list and is the next one handed out.  Only what is touched
// becomes resident, and the lists keep what a run has freed for its next
// statements, as the C library's allocator mostly does too.  Larger
// blocks, and every block once the stretch is used up, come from malloc.
//
// Linked into the vprep program only (not its libraries, tests or other
// tools), and not under the sanitizers, which bring their own.  vprep runs
// on one thread: the lists take no lock.
#include "driver/small_objects.h"

#include <malloc.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t granule = 16;
constexpr std::size_t largest = 256;
constexpr std::size_t classes = largest / granule;
constexpr std::size_t spanSize = std::size_t(64) * 1024;
constexpr std::size_t reserved = std::size_t(1) << 32;  // address space only
constexpr std::size_t spans = reserved / spanSize;

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    char* begin = nullptr;  // the reserved stretch, or null before the first use
    char* end = nullptr;
    char* nextSpan = nullptr;
    bool unavailable = false;  // the reservation failed: malloc for everything
    FreeBlock* free[classes] = {};
    char* bump[classes] = {};  // the unused rest of each class's newest span
    char* bumpEnd[classes] = {};
    unsigned char spanClass[spans] = {};
};

Pool pool;

void* fromMalloc(std::size_t size) {
    for (;;) {
        if (void* block = std::malloc(size != 0 ? size : 1)) return block;
        std::new_handler handler = std::get_new_handler();
        if (handler == nullptr) throw std::bad_alloc();
        handler();
    }
}

bool reserve() {
    void* stretch = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (stretch == MAP_FAILED) {
        pool.unavailable = true;
        return false;
    }
    pool.begin = pool.nextSpan = static_cast<char*>(stretch);
    pool.end = pool.begin + reserved;
    return true;
}

// A block of class `c` when its list is empty: from the class's newest
// span, or a new one.
template <void* (*Malloc)(std::size_t)>
void* refill(std::size_t c) {
    const std::size_t size = (c + 1) * granule;
    if (pool.bumpEnd[c] - pool.bump[c] < std::ptrdiff_t(size)) {
        if (pool.begin == nullptr && (pool.unavailable || !reserve())) return Malloc(size);
        if (pool.nextSpan == pool.end) return Malloc(size);
        pool.spanClass[std::size_t(pool.nextSpan - pool.begin) / spanSize] = static_cast<unsigned char>(c);
        pool.bump[c] = pool.nextSpan;
        pool.bumpEnd[c] = pool.nextSpan + spanSize;
        pool.nextSpan += spanSize;
    }
    void* block = pool.bump[c];
    pool.bump[c] += size;
    return block;
}

// `Malloc` is what a block from the C library's allocator comes from:
// fromMalloc for operator new, which throws when there is no memory, or
// plain malloc for SQLite, which takes a null.
template <void* (*Malloc)(std::size_t)>
inline void* allocate(std::size_t size) {
    if (size - 1 >= largest) return Malloc(size);  // 0 wraps round to the largest value
    const std::size_t c = (size - 1) / granule;
    if (FreeBlock* block = pool.free[c]) {
        pool.free[c] = block->next;
        return block;
    }
    return refill<Malloc>(c);
}

inline bool inPool(const void* block) {
    const char* at = static_cast<const char*>(block);
    return at >= pool.begin && at < pool.end;
}

void* plainMalloc(std::size_t size) { return std::malloc(size != 0 ? size : 1); }

inline void release(void* block) {
    char* at = static_cast<char*>(block);
    if (inPool(at)) {
        const std::size_t c = pool.spanClass[std::size_t(at - pool.begin) / spanSize];
        FreeBlock* freed = static_cast<FreeBlock*>(block);
        freed->next = pool.free[c];
        pool.free[c] = freed;
        return;
    }
    std::free(block);
}

}  // namespace

namespace vantor::driver {

void* allocateSmallObject(std::size_t size) noexcept { return allocate<plainMalloc>(size); }

void releaseSmallObject(void* block) noexcept { release(block); }

std::size_t smallObjectRoom(void* block) noexcept {
    if (!inPool(block)) return malloc_usable_size(block);
    const char* at = static_cast<const char*>(block);
    return (std::size_t(pool.spanClass[std::size_t(at - pool.begin) / spanSize]) + 1) * granule;
}

void* resizeSmallObject(void* block, std::size_t size) noexcept {
    if (block == nullptr) return allocateSmallObject(size);
    if (!inPool(block)) return std::realloc(block, size != 0 ? size : 1);
    const std::size_t room = smallObjectRoom(block);
    if (size <= room) return block;
    void* moved = allocateSmallObject(size);
    if (moved == nullptr) return nullptr;
    std::memcpy(moved, block, room);
    release(block);
    return moved;
}

}  // namespace vantor::driver

void* operator new(std::size_t size) { return allocate<fromMalloc>(size); }
void* operator new[](std::size_t size) { return allocate<fromMalloc>(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate<fromMalloc>(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate<fromMalloc>(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }
