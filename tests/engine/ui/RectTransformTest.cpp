/*
 * Checks how a RectTransform gets its rectangle from anchors, size delta and pivot, how its
 * offsets relate to those fields, and that a template can set them. The parent size comes from the
 * nearest RectTransform above, or from the screen if there is none. Rectangles are measured from
 * their own pivot, so their x and y don't tell where they lie in the parent.
 */
#include "engine/ui/RectTransform.h"

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "engine/ui/CanvasScaler.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class RectTransformTest : public support::PlayerTest {
protected:
    // A canvas for 1920 x 1080 that scales with the height, on the default 1920 x 1080 screen.
    GameObject* Canvas() {
        GameObject* canvas = GameObject::Create("Canvas");
        canvas->AddComponent<RectTransform>();
        auto* scaler = canvas->AddComponent<CanvasScaler>();
        // With the match at 1 only the height counts: 1080 / 540 gives scale 2, so the canvas is
        // 960 x 540 of its own units.
        scaler->referenceResolution = {960, 540};
        scaler->matchWidthOrHeight = 1;
        return canvas;
    }
};

void ExpectRect(const Rect& rect, float x, float y, float width, float height) {
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}

TEST_F(RectTransformTest, ARectangleIsItsAnchoredShareOfItsParentPlusItsSizeDelta) {
    GameObject* canvas = Canvas();
    ExpectRect(canvas->GetComponent<RectTransform>()->rect(), -480, -270, 960, 540);  // the screen at scale 2

    // Stretched over the whole canvas, less 20 units each side; a plain object in between is skipped.
    GameObject* group = GameObject::Create("Group", canvas);
    auto* area = GameObject::Create("Area", group)->AddComponent<RectTransform>();
    area->anchorMin = {0, 0};
    area->anchorMax = {1, 1};
    // With the anchors at the parent's corners, the size delta is added to the full parent size:
    // 960 - 40 = 920 and 540 - 40 = 500. The pivot is in the middle, so x is -920 / 2 = -460.
    area->sizeDelta = {-40, -40};
    EXPECT_EQ(area->parentRect(), canvas->GetComponent<RectTransform>());
    ExpectRect(area->rect(), -460, -250, 920, 500);

    // A fixed-size child with its pivot at the lower left.
    auto* icon = GameObject::Create("Icon", area->gameObject())->AddComponent<RectTransform>();
    icon->sizeDelta = {64, 32};
    icon->pivot = {0, 0};
    ExpectRect(icon->rect(), 0, 0, 64, 32);

    // Without any rectangle above it, the screen is the parent.
    auto* top = GameObject::Create("Top")->AddComponent<RectTransform>();
    top->anchorMin = {0, 0};
    // Half the screen's width, 1920 * 0.5 = 960, by its full height. It covers the left half, yet
    // x is -480, because it counts from the rectangle's own centre.
    top->anchorMax = {0.5f, 1};
    top->sizeDelta = {0, 0};
    ExpectRect(top->rect(), -480, -540, 960, 1080);
}

TEST_F(RectTransformTest, OffsetsAreTheCornersAndMovingOneKeepsTheOther) {
    auto* rect = GameObject::Create("Box")->AddComponent<RectTransform>();
    rect->anchoredPosition = {10, 20};
    rect->sizeDelta = {100, 50};
    rect->pivot = {0.25f, 0.5f};
    // The lower corner is the anchored position less the pivot's share of the size: 10 - 0.25 *
    // 100 = -15 and 20 - 0.5 * 50 = -5. The upper corner is that plus the size.
    EXPECT_EQ(rect->offsetMin(), (Vector2{-15, -5}));
    EXPECT_EQ(rect->offsetMax(), (Vector2{85, 45}));

    // Holding the other corner means changing both size and position: the size becomes 120 x 60,
    // and with the pivot at a quarter of the width the anchored x has to go from 10 to -5.
    rect->SetOffsetMin({-35, -15});
    EXPECT_EQ(rect->offsetMin(), (Vector2{-35, -15}));
    EXPECT_EQ(rect->offsetMax(), (Vector2{85, 45}));
    rect->SetOffsetMax({95, 45});
    EXPECT_EQ(rect->offsetMin(), (Vector2{-35, -15}));
    EXPECT_EQ(rect->offsetMax(), (Vector2{95, 45}));
    EXPECT_EQ(rect->sizeDelta, (Vector2{130, 60}));
}

TEST_F(RectTransformTest, ATemplateSetsEveryPart) {
    GameObject* root = Template::Parse("Box", R"({"components": [{"type": "RectTransform", "fields": {
        "anchorMin": [0, 0.5], "anchorMax": [1, 0.5], "anchoredPosition": [3, 4], "sizeDelta": [-10, 80],
        "pivot": [0, 1], "localScale": [2, 2]}}]})");
    ASSERT_NE(root, nullptr);
    auto* copy = Instantiate(root->GetComponent<RectTransform>());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->anchorMin, (Vector2{0, 0.5f}));
    EXPECT_EQ(copy->anchorMax, (Vector2{1, 0.5f}));
    EXPECT_EQ(copy->anchoredPosition, (Vector2{3, 4}));
    EXPECT_EQ(copy->sizeDelta, (Vector2{-10, 80}));
    EXPECT_EQ(copy->pivot, (Vector2{0, 1}));
    EXPECT_EQ(copy->localScale, (Vector2{2, 2}));
    // The anchors span the full width but no height: 1920 - 10 = 1910 wide and 0 + 80 high. The
    // pivot at the upper left puts y at -80, and the local scale of 2 does not enter the
    // rectangle.
    ExpectRect(copy->rect(), 0, -80, 1910, 80);
}

}  // namespace
