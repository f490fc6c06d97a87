#include "stashel/config/ConfigState.h"

#include <gtest/gtest.h>

#include "stashel/config/GlobalConfigManager.h"
#include "stashel/core/Runtime.h"
#include "support/PlayerTest.h"

namespace {

// How a run of the asset system ends before the next one starts: its player ends, or a test resets the runtime.
enum class End { ThePlayerEnds, ATestResetsIt };

class ConfigStateTest : public support::PlayerTest, public testing::WithParamInterface<End> {};

TEST_P(ConfigStateTest, TheNextRunStartsWithTheDefaultEndpointsAndNoManager) {
    stashel::ConfigState::Get().productionEndpoint = "https://127.0.0.1:1";
    stashel::ConfigState::Get().testEndpoint = "https://127.0.0.1:2";
    ASSERT_NE(stashel::GlobalConfigManager::Instance(), nullptr);  // now held by the state
    if (GetParam() == End::ThePlayerEnds)
        RestartPlayer();
    else
        stashel::Runtime::Reset();
    EXPECT_EQ(stashel::ConfigState::Get().productionEndpoint, "https://127.0.0.1:8443");
    EXPECT_EQ(stashel::ConfigState::Get().testEndpoint, "https://127.0.0.1:8444");
    EXPECT_FALSE(stashel::ConfigState::Get().instance);
}

INSTANTIATE_TEST_SUITE_P(Ends, ConfigStateTest, testing::Values(End::ThePlayerEnds, End::ATestResetsIt),
                         [](const auto& info) {
                             return std::string(info.param == End::ThePlayerEnds ? "ThePlayerEnds" : "ATestResetsIt");
                         });

}  // namespace
