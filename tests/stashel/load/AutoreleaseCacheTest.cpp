// Autorelease caches: one per watched object, released at the first check after the object is destroyed, pooled
// for the next object; loads that ended with an error are not released.
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "engine/scene/GameObject.h"
#include "stashel/load/AutoreleaseCache.h"
#include "stashel/load/QueueCache.h"

using namespace stashel;
using probe::ProbeLoad;

namespace {

class AutoreleaseCacheTest : public probe::LoadTest {};

TEST_F(AutoreleaseCacheTest, OneCachePerObjectReusedForAnotherAfterTheFirstIsGone) {
    auto* first = engine::GameObject::Create("first");
    auto cache = AutoreleaseCache::Get(first);
    EXPECT_EQ(AutoreleaseCache::Get(first), cache);
    EXPECT_FALSE(cache->IsUnused());

    engine::Object::Destroy(first);
    player().Step();
    EXPECT_TRUE(cache->IsUnused());
    AutoreleaseCache::UpdateAllCaches();
    EXPECT_TRUE(AutoreleaseCache::Caches.empty());
    EXPECT_TRUE(AutoreleaseCache::Processing.empty());

    auto* second = engine::GameObject::Create("second");
    EXPECT_EQ(AutoreleaseCache::Get(second), cache);
    EXPECT_EQ(cache->key, second->GetInstanceID());
    EXPECT_EQ(cache->target.get(), second);
}

TEST_F(AutoreleaseCacheTest, TheLoadsOfAGoneObjectAreReleasedOnceExceptFailedOnes) {
    auto* owner = engine::GameObject::Create("owner");
    auto ok = ProbeLoad::Load("ok");
    auto failed = ProbeLoad::Load("failed");
    auto removed = ProbeLoad::Load("removed");
    auto queued = ProbeLoad::Load("queued");
    player().Step();
    failed->SetResult(Request::Result::Failed, "broken");
    auto cache = AutoreleaseCache::Get(owner);
    for (const auto& load : {ok, failed, removed}) cache->Add(load);
    cache->Remove(removed.get());
    auto queue = QueueCache::Get();
    queue->_queue.push_back(queued);
    cache->Add(queue);

    AutoreleaseCache::UpdateAllCaches();  // the owner still lives
    EXPECT_EQ(ok->refCount(), 1);

    cache->Clear();  // forgetting the object releases at the next check
    AutoreleaseCache::UpdateAllCaches();
    EXPECT_EQ(ok->refCount(), 0);
    EXPECT_EQ(failed->refCount(), 1);
    EXPECT_EQ(removed->refCount(), 1);
    EXPECT_EQ(queued->refCount(), 0);
    AutoreleaseCache::UpdateAllCaches();  // released caches are checked no more
    EXPECT_FALSE(log->Contains("too many times"));
}

}  // namespace
