// A load type's tables: live requests by key, the pool, and their place in the asset system's runtime.
#include <gtest/gtest.h>

#include "LoadFixture.h"
#include "stashel/core/Runtime.h"

using namespace stashel;
using probe::ProbeLoad;

namespace {

class LoadTableTest : public probe::LoadTest {};

TEST_F(LoadTableTest, KeysNameOneLiveRequestEachAndForgettingTakesOnlyTheRequestItNames) {
    auto a = ProbeLoad::Load("a");
    auto b = ProbeLoad::Load("b");
    EXPECT_NE(a, b);
    EXPECT_EQ(ProbeLoad::Load("a"), a);

    ProbeLoad::state.Forget("a", *b);  // not the request of "a"
    EXPECT_EQ(ProbeLoad::Loaded.at("a"), a);
    ProbeLoad::state.Forget("a", *a);
    EXPECT_EQ(ProbeLoad::Loaded.count("a"), 0u);
    EXPECT_NE(ProbeLoad::Load("a"), a);  // a new request for the key
}

// The runtime's reset empties the tables in place: the type's static names reach the fresh ones.
TEST_F(LoadTableTest, ResettingTheRuntimeEmptiesTheTablesBehindTheStaticNames) {
    auto live = ProbeLoad::Load("live");
    ProbeLoad::Load("pooled")->Release();
    player().Step();
    ProbeLoad::state.completeAtStart = false;
    ASSERT_EQ(ProbeLoad::Unused.size(), 1u);
    ASSERT_EQ(ProbeLoad::Loaded.size(), 1u);

    Runtime::Reset();
    EXPECT_TRUE(ProbeLoad::Unused.empty());
    EXPECT_TRUE(ProbeLoad::Loaded.empty());
    EXPECT_TRUE(ProbeLoad::state.completeAtStart);
    EXPECT_TRUE(Recycler::Recyclables.empty());
    EXPECT_NE(ProbeLoad::Load("live"), live);
}

}  // namespace
