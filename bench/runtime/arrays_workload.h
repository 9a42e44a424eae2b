// The host-array benchmark's workload, written twice: as a precompiled
// program moving rows through arrays of `blockRows` (arrays.sqc), and by
// hand over SQLite (arrays_hand_sqlite.cpp) or libpq
// (arrays_hand_libpq.cpp) as a careful programmer would move the same
// rows.  Both sides fill the same blocks of values, so that neither pays
// more to make them; the functions have C names so that callgrind reports
// can name them.
#pragma once

#include "workload.h"

extern "C" {

enum { blockRows = 1000 };

// One block of rows as both sides hold them before they store them.
struct Block {
    int ks[blockRows];
    char names[blockRows][21];
    int qtys[blockRows];
    double prices[blockRows];
};
// Fills `count` rows of `block` with the values of rows first, first + 1, ...
void fillBlock(struct Block* block, int first, int count);

// Each returns 0, or the failing code.  *checksum sums what was read.
int precompiledArraysConnect(void);
int precompiledArraysDisconnect(void);
int precompiledArrayInsert(int rows);     // blocks of blockRows, one INSERT each
int precompiledRowInsert(int rows);       // one INSERT per row
int precompiledArrayFetch(long long* checksum);  // FETCH of blockRows rows

// SQLite
int handSqliteOpen(const char* path);
void handSqliteClose(void);
int handPreparedInsert(int rows);  // one prepared INSERT stepped per row, in one transaction
int handStepFetch(long long* checksum);
// libpq
int handPgOpen(const char* uri);
void handPgClose(void);
int handCopyInsert(int rows);          // COPY FROM STDIN of the same rows
int handBlockCopyInsert(int rows);     // one COPY per block of blockRows
int handReadAll(long long* checksum);  // one result holding every row
}
