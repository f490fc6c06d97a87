/*
 * Checks that a background image is enlarged to cover its area while keeping its texture's aspect.
 * The component compares the display's ratio with the texture's, keeps one side of the area and
 * derives the other from the texture, once as it starts and again on direct calls. A missing
 * image, a missing texture or a zero dimension leaves everything untouched.
 */
#include "update/BGSizeToFit.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scene/GameObject.h"
#include "engine/image/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "support/PlayerTest.h"

using tazu::BGSizeToFit;

namespace {

// A texture wider than the display keeps the area's height: 2048 x 1024 has ratio 2, so 1080 gives
// 1080 * 2 = 2160. A narrower one keeps the width: 1600 x 1200 has ratio 4/3, so 1920 gives 1920 /
// (4/3) = 1440.
struct Case {
    int displayWidth, displayHeight;
    int textureWidth, textureHeight;
    engine::Vector2 area;
    engine::Vector2 size;  // the image's size afterwards; it starts at (10, 10)
};

class BGSizeToFitTest : public support::PlayerTest, public ::testing::WithParamInterface<Case> {
protected:
    engine::PlayerOptions Options() override {
        auto options = PlayerTest::Options();
        // The ratio is taken from the display's size, which is an option separate from the
        // screen's size.
        options.displayWidth = GetParam().displayWidth;
        options.displayHeight = GetParam().displayHeight;
        return options;
    }
};

TEST_P(BGSizeToFitTest, CoversTheAreaAtTheTexturesAspect) {
    const Case& c = GetParam();
    engine::GameObject* area = engine::GameObject::Create("Background");
    area->AddComponent<engine::RectTransform>()->sizeDelta = c.area;
    engine::GameObject* imageObject = engine::GameObject::Create("Image", area);
    auto* imageRect = imageObject->AddComponent<engine::RectTransform>();
    // A size that none of the computed results has, so an untouched image can be told from a
    // resized one.
    imageRect->sizeDelta = {10, 10};
    auto* image = imageObject->AddComponent<engine::RawImage>();
    image->texture = std::make_shared<engine::Texture2D>();
    image->texture->width = c.textureWidth;  // the pixels play no part
    image->texture->height = c.textureHeight;
    auto* fit = area->AddComponent<BGSizeToFit>();
    // The image has to be assigned before the first frame, because the resize at the start reads
    // it.
    fit->customBgImg = image;
    player().Step();  // it resizes as it starts
    EXPECT_FLOAT_EQ(imageRect->sizeDelta.x, c.size.x);
    EXPECT_FLOAT_EQ(imageRect->sizeDelta.y, c.size.y);
}

// The area is orientation-free as well: 1080 x 1920 counts as 1920 long and 1080 high. On a 2400 x
// 1080 display, ratio 2.22, the 16:9 texture is the narrower one, so the width of 1920 is kept and
// the height is 1920 / (16/9) = 1080.
INSTANTIATE_TEST_SUITE_P(
    Areas, BGSizeToFitTest,
    ::testing::Values(Case{1920, 1080, 2048, 1024, {1920, 1080}, {2160, 1080}},
                      Case{1920, 1080, 1600, 1200, {1920, 1080}, {1920, 1440}},
                      Case{1080, 1920, 1600, 1200, {1920, 1080}, {1920, 1440}},  // the ratio is orientation-free
                      Case{2400, 1080, 1920, 1080, {1080, 1920}, {1920, 1080}},
                      // Nothing to divide by: the image keeps its size.
                      Case{1920, 1080, 2048, 0, {1920, 1080}, {10, 10}},
                      Case{1920, 1080, 0, 1024, {1920, 1080}, {10, 10}},
                      Case{0, 1080, 2048, 1024, {1920, 1080}, {10, 10}},
                      Case{1920, 0, 2048, 1024, {1920, 1080}, {10, 10}}));

class BGSizeToFitAloneTest : public support::PlayerTest {};

TEST_F(BGSizeToFitAloneTest, LogsTheRatiosAndTheSize) {
    engine::GameObject* area = engine::GameObject::Create("Background");
    area->AddComponent<engine::RectTransform>()->sizeDelta = {1920, 1080};
    engine::GameObject* imageObject = engine::GameObject::Create("Image", area);
    imageObject->AddComponent<engine::RectTransform>();
    auto* image = imageObject->AddComponent<engine::RawImage>();
    image->texture = std::make_shared<engine::Texture2D>(2048, 1024);
    auto* fit = area->AddComponent<BGSizeToFit>();
    fit->customBgImg = image;
    // Called directly, without a frame, so the logged lines come from this call and not from the
    // start.
    fit->SetBGSizeToFit();
    EXPECT_FLOAT_EQ(BGSizeToFit::ScreenRatio(), 1920.0f / 1080.0f);
    // The texture's ratio of 2 exceeds 1.7777778, so the height stays 1080 and the width doubles
    // it. Whole numbers are logged without decimals.
    EXPECT_TRUE(log->Contains("[Resize] screenRatio: 1.7777778, texRatio: 2"));
    EXPECT_TRUE(log->Contains("[Resize] fixedSizeX: 2160, fixedSizeY: 1080"));
}

TEST_F(BGSizeToFitAloneTest, WithoutAnImageOrATextureNothingHappens) {
    engine::GameObject* area = engine::GameObject::Create("Background");
    area->AddComponent<engine::RectTransform>();
    auto* fit = area->AddComponent<BGSizeToFit>();
    // First without an image, then with an image that has no texture, and last through the
    // component's own start in the frame below.
    fit->Resize();
    auto* image = engine::GameObject::Create("Image", area)->AddComponent<engine::RawImage>();
    fit->customBgImg = image;
    fit->Resize();
    player().Step();
    EXPECT_FALSE(log->Contains("[Resize]"));
    EXPECT_TRUE(log->messages(engine::LogType::Error).empty());
}

}  // namespace
