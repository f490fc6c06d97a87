// Queue caches release their loads oldest first, skip failed ones and return to their pool.
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "stashel/load/QueueCache.h"

using namespace stashel;
using probe::ProbeLoad;

namespace {

class QueueCacheTest : public probe::LoadTest {};

TEST_F(QueueCacheTest, ClearReleasesOldestFirstSkipsFailuresAndPoolsTheCache) {
    auto queue = QueueCache::Get();
    std::vector<std::string> released;
    for (const char* path : {"first", "failed", "last"}) queue->_queue.push_back(ProbeLoad::Load(path));
    player().Step();
    ProbeLoad::Loaded.at("failed")->SetResult(Request::Result::Failed, "broken");

    queue->Clear();
    EXPECT_TRUE(queue->_queue.empty());
    for (const auto& entry : Recycler::Recyclables) released.push_back(static_cast<ProbeLoad&>(*entry).path);
    EXPECT_EQ(released, (std::vector<std::string>{"first", "last"}));
    queue->Clear();  // a second clear does not pool it twice
    EXPECT_EQ(QueueCache::Get(), queue);
    EXPECT_NE(QueueCache::Get(), queue);
}

}  // namespace
