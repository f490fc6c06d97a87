/*
 * Clicks UI buttons through EventSystem::Click, by pointer or by object path, and checks both its
 * result and which listeners ran. The fixture makes each button on a new object, below a parent if
 * one is given. The listeners write to locals of the test body, so they must not run once that
 * body has ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"
#include "engine/ui/EventSystem.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class UITest : public support::PlayerTest {
protected:
    Button* MakeButton(const std::string& name, GameObject* parent = nullptr) {
        return GameObject::Create(name, parent)->AddComponent<Button>();
    }
};

TEST_F(UITest, AClickRunsTheListenersInOrderAndChangesDuringItCountFromTheNextClick) {
    auto* button = MakeButton("Ok");
    std::vector<std::string> calls;
    button->onClick.AddListener([&] { calls.push_back("first"); });
    button->onClick.AddListener([&] {
        calls.push_back("second");
        // Adds a listener while the click is being delivered. The first click must still record
        // two calls and the second three; the "late" that the second click adds is not heard in it
        // either.
        button->onClick.AddListener([&] { calls.push_back("late"); });
    });
    EXPECT_TRUE(EventSystem::Click(button));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    EXPECT_TRUE(EventSystem::Click("Ok"));
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second", "late"}));

    button->onClick.RemoveAllListeners();
    EXPECT_EQ(button->onClick.listenerCount(), 0);
    calls.clear();
    // A click that finds no listeners still returns true: the result tells whether the button took
    // the click, not whether anything ran.
    EXPECT_TRUE(EventSystem::Click(button));
    EXPECT_TRUE(calls.empty());
}

TEST_F(UITest, OnlyAnActiveEnabledInteractableButtonTakesAClick) {
    auto* panel = GameObject::Create("Panel");
    auto* button = MakeButton("Ok", panel);
    int clicks = 0;
    button->onClick.AddListener([&] { ++clicks; });

    // Only the parent is switched off, which is enough to refuse the click on the button below it.
    panel->SetActive(false);
    EXPECT_FALSE(EventSystem::Click(button));
    EXPECT_FALSE(EventSystem::Click("Panel/Ok"));
    panel->SetActive(true);
    button->SetEnabled(false);
    EXPECT_FALSE(EventSystem::Click(button));
    button->SetEnabled(true);
    button->interactable = false;
    EXPECT_FALSE(EventSystem::Click(button));
    EXPECT_EQ(clicks, 0);
    button->interactable = true;
    EXPECT_TRUE(EventSystem::Click("Panel/Ok"));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(EventSystem::Click(static_cast<Button*>(nullptr)));
    EXPECT_FALSE(EventSystem::Click("Panel"));  // no button there
    EXPECT_FALSE(EventSystem::Click("Nowhere"));
}

}  // namespace
