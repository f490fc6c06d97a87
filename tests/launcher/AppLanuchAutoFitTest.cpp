/*
 * Checks how the launcher picks the side its canvas scales by: the screen's aspect is compared
 * with that of the reference resolution as the component wakes. A narrower screen gives a match of
 * 0, an equal or wider one gives 1, and a zero size leaves the scaler as it was. The screen size
 * comes from the player's options, so each case runs in a player of its own.
 */
#include "Assets/Scripts/AppLanuch/AppLanuchAutoFit.h"

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/ui/CanvasScaler.h"
#include "support/PlayerTest.h"

using tazu::AppLanuchAutoFit;

namespace {

struct Case {
    int width, height;
    engine::Vector2 reference;
    // 0 follows the width and 1 the height. A remaining 0.5 therefore shows that the component
    // wrote nothing.
    float match;  // the scaler starts at 0.5
};

class AppLanuchAutoFitTest : public support::PlayerTest, public ::testing::WithParamInterface<Case> {
protected:
    engine::PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        options.screenWidth = GetParam().width;
        options.screenHeight = GetParam().height;
        return options;
    }
};

TEST_P(AppLanuchAutoFitTest, ScalesWithTheWidthOnANarrowerScreenElseWithTheHeight) {
    // The scaler lies below the fitting component, on an inactive object.
    engine::GameObject* root = engine::GameObject::Create("Launcher");
    // An inactive root holds back the waking, so the reference and the starting match are in place
    // before the component reads them.
    root->SetActive(false);
    engine::GameObject* canvas = engine::GameObject::Create("Canvas", root);
    // The canvas stays inactive even after the root is activated, so the scaler is found only by a
    // search that includes inactive children.
    canvas->SetActive(false);
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->referenceResolution = GetParam().reference;
    scaler->matchWidthOrHeight = 0.5f;
    auto* fit = root->AddComponent<AppLanuchAutoFit>();
    root->SetActive(true);  // created: it wakes now
    EXPECT_EQ(fit->canvasScaler.get(), scaler);
    EXPECT_EQ(scaler->matchWidthOrHeight, GetParam().match);
}

// 1080 x 2400 is 0.45 against a reference of 0.5625, hence 0. 2880 x 1620 has exactly the
// reference's aspect, and equality counts as not narrower, hence 1.
INSTANTIATE_TEST_SUITE_P(Screens, AppLanuchAutoFitTest,
                         ::testing::Values(Case{1080, 2400, {1080, 1920}, 0}, Case{2400, 1080, {1920, 1080}, 1},
                                           Case{1920, 1080, {1920, 1080}, 1}, Case{2880, 1620, {1920, 1080}, 1},
                                           Case{1920, 1080, {2400, 1080}, 0},
                                           // No size: nothing to compare, the match stays.
                                           Case{0, 1080, {1920, 1080}, 0.5f}, Case{1920, 0, {1920, 1080}, 0.5f},
                                           Case{1920, 1080, {1920, 0}, 0.5f}, Case{1920, 1080, {0, 0}, 0.5f}));

// A plain fixture, since the parameterised one reads GetParam, which is valid only inside TEST_P.
class AppLanuchAutoFitAloneTest : public support::PlayerTest {};

TEST_F(AppLanuchAutoFitAloneTest, WithoutAScalerItLogsAndDoesNothing) {
    // The object is active, so the component wakes within AddComponent and the error is there at
    // once.
    auto* fit = engine::GameObject::Create("Launcher")->AddComponent<AppLanuchAutoFit>();
    EXPECT_FALSE(fit->canvasScaler);
    EXPECT_EQ(log->messages(engine::LogType::Error).size(), 1u);
}

}  // namespace
