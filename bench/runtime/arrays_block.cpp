// The blocks of rows both sides of the host-array benchmark store.
#include <cstring>

#include "arrays_workload.h"

extern "C" void fillBlock(struct Block* block, int first, int count) {
    for (int i = 0; i < count; ++i) {
        const int k = first + i;
        block->ks[i] = k;
        std::strncpy(block->names[i], benchName(k), sizeof block->names[i] - 1);
        block->names[i][sizeof block->names[i] - 1] = '\0';
        block->qtys[i] = benchQty(k);
        block->prices[i] = benchPrice(k);
    }
}
