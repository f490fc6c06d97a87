/*
 * Checks when an AudioSource starts and stops as its object is switched on and off, and when Play
 * and Stop are called directly.
 */
#include "engine/ui/AudioSource.h"

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class AudioSourceTest : public support::PlayerTest {};

TEST_F(AudioSourceTest, PlaysWhenActivatedAndStopsWhenDeactivated) {
    // The root is inactive, so the copy is too, and nothing plays before SetActive.
    GameObject* root = Template::Parse("Sound", R"({"active": false, "components": [
        {"type": "AudioSource", "fields": {"clip": "bgm", "loop": true}}]})");
    ASSERT_NE(root, nullptr);
    auto* sound = Instantiate(root->GetComponent<AudioSource>());
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->clip, "bgm");
    EXPECT_TRUE(sound->loop);
    EXPECT_FALSE(sound->isPlaying());

    sound->gameObject()->SetActive(true);
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(sound->playCount(), 1);
    sound->gameObject()->SetActive(false);
    EXPECT_FALSE(sound->isPlaying());
    sound->gameObject()->SetActive(true);
    // The count adds up over activations; switching off does not reset it.
    EXPECT_EQ(sound->playCount(), 2);
}

TEST_F(AudioSourceTest, WithoutPlayOnAwakeOnlyPlayStartsIt) {
    GameObject* object = GameObject::Create("Sound");
    // Switched off before the component is added, so that playOnAwake can be cleared before it
    // wakes.
    object->SetActive(false);
    auto* sound = object->AddComponent<AudioSource>();
    sound->playOnAwake = false;
    object->SetActive(true);
    EXPECT_FALSE(sound->isPlaying());
    sound->Play();
    // Playing while already playing counts as another start.
    sound->Play();
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_EQ(sound->playCount(), 2);
    sound->Stop();
    EXPECT_FALSE(sound->isPlaying());
}

}  // namespace
