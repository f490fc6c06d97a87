// The autorelease check runs at most once per interval of real time.
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "engine/scene/GameObject.h"
#include "engine/Time.h"
#include "stashel/load/AutoreleaseCache.h"
#include "stashel/load/AutoreleaseUpdater.h"

using namespace stashel;
using probe::ProbeLoad;

namespace {

// Steps frames while the cache of one destroyed object waits for release, so the frame in which
// the list empties shows when the updater ran its check.
class AutoreleaseUpdaterTest : public probe::LoadTest {};

TEST_F(AutoreleaseUpdaterTest, ChecksInTheFirstFrameAfterEachInterval) {
    auto* updater = engine::GameObject::Create("Autorelease")->AddComponent<AutoreleaseUpdater>();
    ASSERT_FLOAT_EQ(updater->updateInterval, 0.3f);
    std::vector<double> checks;  // real time of each frame in which a cache was released
    auto watch = [&] {
        auto* owner = engine::GameObject::Create("owner");
        AutoreleaseCache::Get(owner)->Add(ProbeLoad::Load("a"));
        engine::Object::Destroy(owner);
    };
    watch();
    const double frame = 1.0 / 60;
    // 45 frames are 0.75 s, room for two intervals of 0.3 s that each end up to a frame late.
    for (int i = 0; i < 45 && checks.size() < 2; ++i) {
        player().Step();
        if (AutoreleaseCache::Processing.empty()) {
            checks.push_back(engine::Time::realtimeSinceStartup());
            // Without a new waiting cache the list would stay empty and the very next frame would
            // count as a check.
            watch();
        }
    }
    ASSERT_EQ(checks.size(), 2u);
    EXPECT_GT(checks[0], 0.3);
    // One frame earlier the interval had not yet passed; the margin absorbs rounding.
    EXPECT_LE(checks[0] - frame, 0.3 + 1e-6);
    EXPECT_GT(checks[1] - checks[0], 0.3);
    EXPECT_LE(checks[1] - checks[0] - frame, 0.3 + 1e-6);
}

}  // namespace
