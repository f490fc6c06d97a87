/*
 * Checks the launch animation's completion: starting it clears a flag, plays animation and sound,
 * and schedules a completion after the panel's stored duration. The completion sets the flag and
 * then calls the handler. A second start does not cancel the first completion, and the stored
 * handler is replaced, so both completions call the newer one.
 */
#include "Assets/Scripts/AppLanuch/AppLanuchPanel.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "engine/Time.h"
#include "launcher/ShippedResources.h"
#include "support/PlayerTest.h"

using tazu::AppLanuchPanel;

namespace {

// Frames of a quarter second, exact in binary, so that the completion's frame is known to the frame.
class AppLanuchPanelTest : public support::PlayerTest {
protected:
    engine::PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        // Eight frames make exactly the two seconds of the animation, with no rounding to push the
        // completion a frame on.
        options.fixedDeltaTime = 0.25;
        return options;
    }
    void SetUp() override {
        PlayerTest::SetUp();
        launchertest::InstallShippedResources(dir / "packed");
        player().StepFrames(3);
        panel = engine::Instantiate(engine::Template::Load<AppLanuchPanel>("AppLanuchPanel"),
                                    engine::GameObject::Create("Canvas"));
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->anim && panel->audioSource);
    }

    AppLanuchPanel* panel = nullptr;
};

TEST_F(AppLanuchPanelTest, TheFlagFlipsAtExactlyTheAnimationsLengthInTheFrameOfTheHandler) {
    ASSERT_EQ(panel->_aniDur, 2.0f);
    const double start = engine::Time::time();
    std::vector<double> completions;
    bool flagInHandler = false;
    panel->PlayLanuchAni([&] {
        completions.push_back(engine::Time::time());
        // Read inside the handler, this shows that the flag is set before the call, so a handler
        // may rely on it.
        flagInHandler = panel->isLanuchFinsh();
    });
    EXPECT_FALSE(panel->isLanuchFinsh());
    EXPECT_TRUE(panel->anim->IsPlaying("ui_op_ani"));
    EXPECT_TRUE(panel->audioSource->isPlaying());

    player().StepFrames(7);  // 1.75 s
    EXPECT_FALSE(panel->isLanuchFinsh());
    EXPECT_TRUE(completions.empty());
    player().Step();  // 2 s
    EXPECT_TRUE(panel->isLanuchFinsh());
    // Exact equality holds because each time here is a multiple of a quarter second.
    EXPECT_EQ(completions, std::vector<double>{start + 2.0});
    EXPECT_TRUE(flagInHandler);
    EXPECT_FALSE(panel->anim->isPlaying());  // the state's own length is the same

    // Another full length passes, which would reveal a completion that repeats.
    player().StepFrames(8);
    EXPECT_EQ(completions.size(), 1u);
}

TEST_F(AppLanuchPanelTest, ASecondStartSchedulesASecondCompletionThatCallsTheLastHandler) {
    // One second is four frames. The first start is due after frame 4 and the second, made after
    // frame 2, after frame 6.
    panel->_aniDur = 1.0f;
    std::vector<char> calls;
    panel->PlayLanuchAni([&] { calls.push_back('a'); });
    player().StepFrames(2);
    panel->PlayLanuchAni([&] { calls.push_back('b'); });
    // Starting again takes the flag back to false.
    EXPECT_FALSE(panel->isLanuchFinsh());
    player().StepFrames(2);  // the first delay is over
    EXPECT_EQ(calls, std::vector<char>{'b'});
    // The first delay sets the flag although the second start still has half a second to run.
    EXPECT_TRUE(panel->isLanuchFinsh());
    player().StepFrames(2);
    EXPECT_EQ(calls, (std::vector<char>{'b', 'b'}));
}

TEST_F(AppLanuchPanelTest, WithoutAnAnimationTheCompletionStillComes) {
    // Both parts are removed after loading; the completion hangs on the stored duration and not on
    // the animation's state.
    panel->anim = nullptr;
    panel->audioSource = nullptr;
    bool done = false;
    panel->PlayLanuchAni([&] { done = true; });
    player().StepFrames(8);
    EXPECT_TRUE(done);
    EXPECT_FALSE(log->messages(engine::LogType::Error).empty());
}

}  // namespace
