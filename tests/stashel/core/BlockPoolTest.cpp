// The block pools under the load tables and requests: blocks never overlap, freed ones are used again, and once
// every block of a size is free the next burst is handed out front to back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "stashel/core/BlockPool.h"

using namespace stashel;

namespace {

// A size of its own, so that no other object of the process shares the pool.
struct Probe {
    char bytes[232];
};
using Pool = BlockPool<sizeof(Probe), alignof(Probe)>;

std::vector<std::uintptr_t> Take(std::size_t count) {
    std::vector<std::uintptr_t> blocks;
    for (std::size_t i = 0; i < count; ++i) blocks.push_back(reinterpret_cast<std::uintptr_t>(Pool::Allocate()));
    return blocks;
}

void Give(const std::vector<std::uintptr_t>& blocks) {
    for (std::uintptr_t block : blocks) Pool::Free(reinterpret_cast<void*>(block));
}

TEST(BlockPoolTest, BlocksDoNotOverlapAndFreedOnesAreUsedAgain) {
    std::vector<std::uintptr_t> first = Take(1000);
    std::vector<std::uintptr_t> sorted = first;
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i) ASSERT_GE(sorted[i] - sorted[i - 1], sizeof(Probe)) << i;
    const std::uintptr_t freed = first[500];
    Pool::Free(reinterpret_cast<void*>(freed));
    first[500] = reinterpret_cast<std::uintptr_t>(Pool::Allocate());
    EXPECT_EQ(first[500], freed);
    Give(first);
}

TEST(BlockPoolTest, AfterEveryBlockIsFreeTheNextBurstGoesFrontToBack) {
    std::vector<std::uintptr_t> burst = Take(300);
    std::reverse(burst.begin(), burst.end());  // freed in an order of their own
    Give(burst);
    std::vector<std::uintptr_t> next = Take(40);
    EXPECT_TRUE(std::is_sorted(next.begin(), next.end()));
    Give(next);
}

TEST(BlockPoolTest, AllocatorPoolsSingleObjectsAndPassesArraysOn) {
    PoolAllocator<Probe> allocator;
    Probe* one = allocator.allocate(1);
    Probe* many = allocator.allocate(64);
    std::set<Probe*> distinct{one, many};
    EXPECT_EQ(distinct.size(), 2u);
    allocator.deallocate(many, 64);
    allocator.deallocate(one, 1);
    PoolAllocator<int> other(allocator);
    EXPECT_TRUE(other == allocator);
}

}  // namespace
