// vprep's allocator of small objects (driver/small_objects.cpp), linked
// into this test program as into vprep: every block it hands out must be
// aligned, its own, and whole until freed, across the size classes, the
// spans they are cut from, the lists freed blocks go to and the blocks
// that come from malloc.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "driver/small_objects.h"

namespace {

struct Block {
    unsigned char* at;
    std::size_t size;
    unsigned char mark;
};

// Fills each block with its own mark, then checks that every block still
// holds it: a block handed out twice, or overlapping another, shows here.
void fillAndCheck(const std::vector<Block>& blocks) {
    for (const Block& block : blocks)
        for (std::size_t i = 0; i < block.size; ++i) block.at[i] = block.mark;
    for (const Block& block : blocks)
        for (std::size_t i = 0; i < block.size; ++i) ASSERT_EQ(block.at[i], block.mark) << "size " << block.size;
}

std::vector<Block> allocateSizes(const std::vector<std::size_t>& sizes, unsigned char firstMark) {
    std::vector<Block> blocks;
    blocks.reserve(sizes.size());
    unsigned char mark = firstMark;
    for (std::size_t size : sizes) {
        auto* at = static_cast<unsigned char*>(::operator new(size));
        EXPECT_NE(at, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u) << "size " << size;
        blocks.push_back({at, size, mark++});
    }
    return blocks;
}

TEST(SmallObjects, GivesEachBlockItsOwnAlignedRoomThroughFreeingAndReuse) {
    // Every size of the classes and round their edges, some from malloc,
    // and enough of one class to need several spans.
    std::vector<std::size_t> sizes;
    for (std::size_t size = 0; size <= 300; ++size) sizes.push_back(size);
    for (std::size_t size : {4096u, 65536u, 1u << 20}) sizes.push_back(size);
    for (int i = 0; i < 5000; ++i) sizes.push_back(32);
    std::vector<Block> blocks = allocateSizes(sizes, 1);
    fillAndCheck(blocks);

    // Every other block freed, in no order of size, and the room asked for
    // again: the freed blocks come back, the kept ones stay whole.
    std::vector<Block> kept;
    std::vector<std::size_t> again;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (i % 2 == 0) {
            kept.push_back(blocks[i]);
        } else {
            ::operator delete(blocks[i].at);
            again.push_back(blocks[i].size);
        }
    }
    std::vector<Block> renewed = allocateSizes(again, 101);
    renewed.insert(renewed.end(), kept.begin(), kept.end());
    fillAndCheck(renewed);
    for (const Block& block : renewed) ::operator delete(block.at, block.size);
}

TEST(SmallObjects, ServesArraysAndTheFormsThatDoNotThrow) {
    auto* numbers = new int[50];
    for (int i = 0; i < 50; ++i) numbers[i] = i;
    auto* text = new (std::nothrow) char[200];
    ASSERT_NE(text, nullptr);
    for (int i = 0; i < 200; ++i) text[i] = 'x';
    std::vector<std::vector<int>> nested(100, std::vector<int>(7, 3));
    for (int i = 0; i < 50; ++i) EXPECT_EQ(numbers[i], i);
    for (const std::vector<int>& inner : nested) EXPECT_EQ(inner, std::vector<int>(7, 3));
    delete[] numbers;
    delete[] text;
    void* single = ::operator new(24, std::nothrow);
    ASSERT_NE(single, nullptr);
    ::operator delete(single, std::nothrow);
}

// The calls SQLite allocates through: a block resized keeps its bytes,
// whether it stays in its class, moves to another or to malloc, or comes
// back from there; its room always covers what was asked for.
TEST(SmallObjects, ResizesBlocksForSqliteKeepingTheirBytes) {
    using namespace vantor::driver;
    auto* block = static_cast<unsigned char*>(resizeSmallObject(nullptr, 10));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 10; ++i) block[i] = static_cast<unsigned char>(i + 1);
    std::size_t kept = 10;
    for (std::size_t size : {12u, 16u, 17u, 200u, 256u, 257u, 5000u, 100u, 3u, 40000u}) {
        SCOPED_TRACE("to " + std::to_string(size));
        auto* resized = static_cast<unsigned char*>(resizeSmallObject(block, size));
        ASSERT_NE(resized, nullptr);
        EXPECT_GE(smallObjectRoom(resized), size);
        for (std::size_t i = 0; i < kept && i < size; ++i) ASSERT_EQ(resized[i], static_cast<unsigned char>(i % 250 + 1));
        for (std::size_t i = 0; i < size; ++i) resized[i] = static_cast<unsigned char>(i % 250 + 1);
        block = resized;
        kept = size;
    }
    releaseSmallObject(block);
    void* small = allocateSmallObject(24);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(resizeSmallObject(small, 32), small) << "room enough in its class: the block stays";
    releaseSmallObject(small);
}

}  // namespace
