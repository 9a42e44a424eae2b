// vprep's allocator of small objects (small_objects.cpp), for what
// allocates outside operator new: SQLite (sqlite_memory.cpp).  A block of
// at most 256 bytes comes from the allocator's size classes, a larger one
// from malloc; each is released, resized and measured here whichever it
// is.  None of them throws: a failure gives a null block.
#pragma once

#include <cstddef>

namespace vantor::driver {

void* allocateSmallObject(std::size_t size) noexcept;
void releaseSmallObject(void* block) noexcept;
// The room a block has: its size class, or what malloc gave.
std::size_t smallObjectRoom(void* block) noexcept;
// The block with room for `size` bytes, its bytes kept: the same one when
// it has room enough, else a new one (the old one released); null when
// there is no memory, the old one kept.
void* resizeSmallObject(void* block, std::size_t size) noexcept;

// Makes SQLite allocate through the above; to be called before SQLite
// starts (the first connection).  vprep only.
void useSmallObjectsInSqlite();

}  // namespace vantor::driver
