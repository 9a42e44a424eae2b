// SQLite's memory through vprep's allocator of small objects: preparing a
// statement makes and drops dozens of small blocks (the parse tree, the
// program), which cost the C library's allocator about 140 instructions a
// pair.  vprep only, as small_objects.cpp: its allocator takes no lock,
// and SQLite starts no thread of its own in vprep (its sorter's helper
// threads are off unless a PRAGMA threads asks for them, which nothing does).
#include <sqlite3.h>

#include <climits>

#include "driver/small_objects.h"

namespace vantor::driver {

namespace {

void* sqliteMalloc(int size) { return size < 0 ? nullptr : allocateSmallObject(std::size_t(size)); }
void sqliteFree(void* block) { releaseSmallObject(block); }
void* sqliteRealloc(void* block, int size) {
    return size < 0 ? nullptr : resizeSmallObject(block, std::size_t(size));
}
int sqliteSize(void* block) {
    const std::size_t room = block == nullptr ? 0 : smallObjectRoom(block);
    return room > std::size_t(INT_MAX) ? INT_MAX : int(room);
}
// The size a request is served with: its size class, or malloc's rounding.
int sqliteRoundup(int size) { return size <= 256 ? (size + 15) & ~15 : (size + 7) & ~7; }
int sqliteInit(void*) { return SQLITE_OK; }
void sqliteShutdown(void*) {}

}  // namespace

void useSmallObjectsInSqlite() {
    static const sqlite3_mem_methods methods = {sqliteMalloc, sqliteFree,     sqliteRealloc, sqliteSize,
                                                sqliteRoundup, sqliteInit, sqliteShutdown, nullptr};
    // Refused harmlessly when SQLite has already started.
    (void)sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
}

}  // namespace vantor::driver
