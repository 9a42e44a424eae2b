// The run-time benchmark's workload, written twice: once as a precompiled
// program (precompiled.sqc) and once by hand over the SQLite C API with
// prepared statements (hand_written.cpp).  Both sides compute the same
// values and read the same rows; the functions have C names so that
// callgrind reports can name them.
#pragma once

extern "C" {

// The values of row k, shared by both sides so that neither pays more to
// make them.
const char* benchName(int k);
inline int benchQty(int k) { return k % 100; }
inline double benchPrice(int k) { return k * 0.25; }
// The key the i-th lookup reads: every key once, not in order.
inline int benchKey(int i, int rows) { return int((long long)i * 7919 % rows) + 1; }

// Each returns 0, or the failing code.  *checksum sums what was read, so
// that both sides can be seen to have read the same.
int precompiledConnect(const char* alias);
int precompiledDisconnect(void);
int precompiledInsert(int rows);
int precompiledSelect(int rows, long long* checksum);
int precompiledFetch(long long* checksum);

int handOpen(const char* path);
void handClose(void);
int handInsert(int rows);
int handSelect(int rows, long long* checksum);
int handFetch(long long* checksum);
}
