/*
 * Checks the scale factor a CanvasScaler works out from the screen size, its reference resolution
 * and its match value. Each Case is one run of the single test: its screen size goes into the
 * player options, its reference and match go onto the scaler, and its last field is the expected
 * result.
 */
#include "engine/ui/CanvasScaler.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/GameObject.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

struct Case {
    int width, height;
    Vector2 reference;
    float match;
    float scale;
};

class CanvasScalerTest : public support::PlayerTest, public ::testing::WithParamInterface<Case> {
protected:
    PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        options.screenWidth = GetParam().width;
        options.screenHeight = GetParam().height;
        return options;
    }
};

TEST_P(CanvasScalerTest, ScalesByWidthHeightOrABlend) {
    auto* scaler = GameObject::Create("Canvas")->AddComponent<CanvasScaler>();
    scaler->referenceResolution = GetParam().reference;
    scaler->matchWidthOrHeight = GetParam().match;
    EXPECT_NEAR(scaler->scaleFactor(), GetParam().scale, 1e-5);
}

// On 1080 x 2400 with a 1080 x 1920 reference the width ratio is 1 and the height ratio 1.25.
// Halfway between, the expected blend is their geometric mean, about 1.118, not the average 1.125.
INSTANTIATE_TEST_SUITE_P(Screens, CanvasScalerTest,
                         ::testing::Values(Case{1920, 1080, {1920, 1080}, 0, 1}, Case{1920, 1080, {960, 540}, 1, 2},
                                           Case{1080, 2400, {1080, 1920}, 0, 1},
                                           Case{1080, 2400, {1080, 1920}, 1, 1.25f},
                                           Case{1080, 2400, {1080, 1920}, 0.5f, std::sqrt(1.25f)},
                                           // No size to scale by: the canvas keeps its own scale.
                                           Case{0, 1080, {1920, 1080}, 0, 1}, Case{1920, 1080, {1920, 0}, 1, 1}));

}  // namespace
