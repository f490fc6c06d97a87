/*
 * Plays named states with set lengths on an Animation and follows its clock as the player steps
 * through frames. The component is made from a JSON template and then instantiated, so its state
 * list goes through field loading and copying before a test plays it. Malformed lists are tried on
 * the parsed template alone.
 */
#include "engine/ui/Animation.h"

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class AnimationTest : public support::PlayerTest {
protected:
    // Frames of 1/4 s, so that times add up exactly.
    PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        options.fixedDeltaTime = 0.25;
        return options;
    }

    // Parse builds the template from text, with no file involved. Instantiating its component
    // returns the copy's Animation, which lives in the scene and advances with the frames; null
    // means the text did not parse.
    Animation* Make() {
        GameObject* root = Template::Parse("Intro", R"({"components": [{"type": "Animation", "fields": {
            "states": [{"name": "open", "length": 1.0}, {"name": "idle", "length": 0.5}]}}]})");
        return root ? Instantiate(root->GetComponent<Animation>()) : nullptr;
    }
};

TEST_F(AnimationTest, AStatePlaysForItsLength) {
    Animation* anim = Make();
    ASSERT_NE(anim, nullptr);
    ASSERT_EQ(anim->states.size(), 2u);
    ASSERT_NE(anim->GetState("open"), nullptr);
    EXPECT_FLOAT_EQ(anim->GetState("open")->length, 1.0f);
    EXPECT_FALSE(anim->isPlaying());

    player().Step();
    ASSERT_TRUE(anim->Play("open"));
    EXPECT_TRUE(anim->IsPlaying("open"));
    EXPECT_FALSE(anim->IsPlaying("idle"));
    // Three frames of 0.25 s reach 0.75 of the state's 1.0 s; the fourth reaches the end and
    // playing stops.
    player().StepFrames(3);
    EXPECT_FLOAT_EQ(anim->time(), 0.75f);
    EXPECT_TRUE(anim->isPlaying());
    player().Step();
    EXPECT_FALSE(anim->isPlaying());
    // A state that ran out keeps its name here, whereas Stop below clears it.
    EXPECT_EQ(anim->playingState(), "open");

    // Playing again starts over; another state replaces it; Stop ends it.
    ASSERT_TRUE(anim->Play("idle"));
    EXPECT_TRUE(anim->IsPlaying("idle"));
    EXPECT_EQ(anim->time(), 0);
    anim->Stop();
    EXPECT_FALSE(anim->isPlaying());
    EXPECT_EQ(anim->playingState(), "");
}

TEST_F(AnimationTest, AnUnknownStateIsRefusedAndWhatPlaysGoesOn) {
    Animation* anim = Make();
    ASSERT_NE(anim, nullptr);
    ASSERT_TRUE(anim->Play("open"));
    EXPECT_FALSE(anim->Play("close"));
    EXPECT_TRUE(log->Contains("no state named 'close'"));
    EXPECT_TRUE(anim->IsPlaying("open"));
}

TEST_F(AnimationTest, AMalformedStateListIsRefused) {
    // Not a list, a missing length, a name that is no text, a negative length, and an unknown key.
    for (const char* states :
         {R"("open")", R"([{"name": "open"}])", R"([{"name": 1, "length": 1}])", R"([{"name": "a", "length": -1}])",
          R"([{"name": "a", "length": 1, "loop": true}])"}) {
        log->Clear();
        std::string text = std::string(R"({"components": [{"type": "Animation", "fields": {"states": )") + states +
                           "}}]}";
        GameObject* root = Template::Parse("Bad", text);
        // Only the field is refused: the template still loads, with its list of states empty.
        ASSERT_NE(root, nullptr) << states;
        EXPECT_TRUE(root->GetComponent<Animation>()->states.empty()) << states;
        EXPECT_TRUE(log->Contains("expected a list of")) << states;
    }
}

}  // namespace
