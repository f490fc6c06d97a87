/*
 * Steps the player frame by frame and watches a progress bar move its slider towards a target by
 * speed times frame time. SetValue supplies the target and the speed, and each frame that writes
 * the slider also reports the value through progressDidChangeAction, which the fixture collects in
 * order. The expected numbers rest on frames of 1/60 second.
 */
#include "Assets/Scripts/AppLanuch/ProgressSmooth.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/ui/Slider.h"
#include "support/PlayerTest.h"

using tazu::ProgressSmooth;

namespace {

constexpr float kStep = 1.0f / 60.0f;  // one frame at speed 1

class ProgressSmoothTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        engine::GameObject* object = engine::GameObject::Create("Progress");
        slider = object->AddComponent<engine::Slider>();
        bar = object->AddComponent<ProgressSmooth>();
        bar->progressSlider = slider;
        player().Step();  // past the player's first frame, which has no duration
        // Attached after that first step, so the list holds only reports from frames that a test
        // steps itself.
        bar->progressDidChangeAction = [this](float value) { changes.push_back(value); };
    }

    // The slider and the bar are components of the game object; the fixture only points at them
    // and never deletes them.
    engine::Slider* slider = nullptr;
    ProgressSmooth* bar = nullptr;
    std::vector<float> changes;
};

TEST_F(ProgressSmoothTest, SetValueTakesOnlyTargetsWithinTheSlidersRange) {
    struct Case {
        float target;
        bool taken;
    };
    // Both ends of the range count as inside: 1.0 is taken and 1.0001 is refused. A refused call
    // leaves the speed alone too, so it stays at 3.
    for (const auto& c : {Case{0.4f, true}, Case{1.5f, false}, Case{1.0f, true}, Case{-0.1f, false},
                          Case{0.0f, true}, Case{1.0001f, false}}) {
        bar->SetValue(0.25f, 3);  // a known previous target
        bar->SetValue(c.target, 1);
        EXPECT_EQ(bar->_targetValue, c.taken ? c.target : 0.25f) << c.target;
        EXPECT_EQ(bar->_stepSpeed, c.taken ? 1.0f : 3.0f) << c.target;
    }
    bar->progressSlider = nullptr;
    bar->SetValue(0.5f, 1);
    // Still 0.25 because the last case in the loop is a refused one; a taken case at the end would
    // change this number.
    EXPECT_EQ(bar->_targetValue, 0.25f);  // the previous target stays
    player().StepFrames(2);              // and a bar without a slider stands still
}

TEST_F(ProgressSmoothTest, ClimbsAtItsSpeedAndStopsAtMostOneStepPastTheTarget) {
    bar->SetValue(0.1f, 1);
    // Far more frames than the climb needs, so the count of 7 below also shows that a bar at rest
    // sends no reports.
    player().StepFrames(30);
    // The value stops in the first frame that carried it past 0.1: 7 steps of 1/60.
    EXPECT_NEAR(slider->value(), 7 * kStep, 1e-5);
    EXPECT_GT(slider->value(), 0.1f);
    EXPECT_LE(slider->value(), 0.1f + kStep);
    EXPECT_EQ(changes.size(), 7u);
    EXPECT_EQ(changes.back(), slider->value());
}

TEST_F(ProgressSmoothTest, WithAPositiveSpeedItNeverMovesDownNorOvershootsMoreThanOneStep) {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> targets(0.0f, 1.0f);
    std::uniform_int_distribution<int> frames(0, 20);
    float highest = 0;
    float previous = slider->value();
    for (int round = 0; round < 200; ++round) {
        const float target = targets(random);
        bar->SetValue(target, 1);
        // A lower target does not pull the bar back, so the bound is the highest target so far.
        // After a climb to 0.8, a target of 0.3 leaves the bar near 0.8.
        highest = std::max(highest, target);
        // The count is drawn once per round. With 0 the target is replaced before any frame runs,
        // and 20 frames cover at most a third of the range, so targets also change in mid-climb.
        for (int i = frames(random); i > 0; --i) {
            player().Step();
            EXPECT_GE(slider->value(), previous);
            EXPECT_LE(slider->value(), highest + kStep + 1e-6f);
            previous = slider->value();
        }
    }
}

TEST_F(ProgressSmoothTest, ANegativeSpeedMovesDownToTheTarget) {
    slider->SetValue(0.5f);
    // The slider and the bar each hold a value, so both are set to the same start.
    bar->currentValue = 0.5f;
    bar->SetValue(0.2f, -1);
    player().StepFrames(60);
    EXPECT_LT(slider->value(), 0.2f);
    // The stopping rule mirrored: the bar rests on the first value below 0.2, at most one step
    // down, so not under about 0.183.
    EXPECT_GE(slider->value(), 0.2f - kStep);
}

TEST_F(ProgressSmoothTest, TheValueIsHeldWithinTheSlidersRange) {
    slider->maxValue = 0.05f;
    // One step at speed 10 is about 0.167, over three times the maximum of 0.05, so without the
    // limit the first frame would overshoot.
    bar->SetValue(0.05f, 10);
    player().StepFrames(5);
    EXPECT_EQ(bar->currentValue, 0.05f);
    EXPECT_EQ(slider->value(), 0.05f);
}

TEST_F(ProgressSmoothTest, AtSpeedZeroTheValueIsWrittenEveryFrameUnchanged) {
    slider->SetValue(0.3f);
    bar->currentValue = 0.3f;
    // SetValue is not called, so the speed is still 0. Unlike a bar that has passed its target,
    // this one reports in every frame.
    player().StepFrames(4);
    EXPECT_EQ(changes, (std::vector<float>{0.3f, 0.3f, 0.3f, 0.3f}));
}

TEST_F(ProgressSmoothTest, ResetFlagPutsEverythingBackToZero) {
    bar->SetValue(1, 1);
    player().StepFrames(10);
    ASSERT_GT(slider->value(), 0);
    bar->ResetFlag();
    // Read without stepping a frame, so ResetFlag itself has to write the slider.
    EXPECT_EQ(slider->value(), 0);
    EXPECT_EQ(bar->currentValue, 0);
    EXPECT_EQ(bar->_targetValue, 0);
    EXPECT_EQ(bar->_stepSpeed, 0);
}

TEST_F(ProgressSmoothTest, CurrentProgressIsTheValueOverTheMaximum) {
    // Raised first because 1.5 lies outside the default range; the result is then 1.5 / 2 = 0.75.
    slider->maxValue = 2;
    slider->SetValue(1.5f);
    EXPECT_FLOAT_EQ(bar->currentProgress(), 0.75f);
}

}  // namespace
