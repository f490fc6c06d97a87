// The ring buffer under the scheduler's queues and the action pool: order at both ends, growth while the contents
// wrap around the end of the buffer, and that every element it drops or still holds is destroyed exactly once.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "stashel/core/RingQueue.h"

using stashel::RingQueue;

namespace {

std::vector<int> Contents(RingQueue<std::shared_ptr<int>>& queue) {
    std::vector<int> values;
    for (size_t i = 0; i < queue.size(); ++i) values.push_back(*queue[i]);
    return values;
}

TEST(RingQueueTest, KeepsOrderAtBothEndsWhileGrowingAcrossTheWrap) {
    RingQueue<std::shared_ptr<int>> queue;
    std::vector<int> expected;
    // Take from the front as much as is added at the back, so that the contents wrap before each growth.
    for (int i = 0; i < 100; ++i) {
        queue.push_back(std::make_shared<int>(i));
        expected.push_back(i);
        if (i % 3 == 0) {
            EXPECT_EQ(*queue.pop_front(), expected.front());
            expected.erase(expected.begin());
        }
    }
    queue.push_front(std::make_shared<int>(-1));
    expected.insert(expected.begin(), -1);
    EXPECT_EQ(Contents(queue), expected);
    EXPECT_EQ(*queue.front(), -1);
}

TEST(RingQueueTest, DropsAndDestroysEachElementOnce) {
    auto counted = std::make_shared<int>(7);
    {
        RingQueue<std::shared_ptr<int>> queue;
        for (int i = 0; i < 40; ++i) queue.push_back(counted);
        queue.drop_front(5);
        EXPECT_EQ(queue.size(), 35u);
        EXPECT_EQ(counted.use_count(), 36);
        for (int i = 0; i < 10; ++i) queue.push_front(counted);  // wraps below the start, then grows
        EXPECT_EQ(counted.use_count(), 46);
        queue.pop_front();
        EXPECT_EQ(counted.use_count(), 45);
    }
    EXPECT_EQ(counted.use_count(), 1);  // the rest went with the queue

    RingQueue<std::shared_ptr<int>> cleared;
    for (int i = 0; i < 20; ++i) cleared.push_back(counted);
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    EXPECT_EQ(counted.use_count(), 1);
    cleared.push_back(std::make_shared<int>(3));  // usable again after clearing
    EXPECT_EQ(*cleared.front(), 3);
}

}  // namespace
