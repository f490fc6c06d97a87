/*
 * Checks that a Slider's value is kept between its minimum and maximum, whether it is set by
 * SetValue, by a changed range or by a template, and that its normalized value follows the range.
 */
#include "engine/ui/Slider.h"

#include <gtest/gtest.h>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class SliderTest : public support::PlayerTest {};

TEST_F(SliderTest, TheValueStaysWithinTheRange) {
    auto* slider = GameObject::Create("Bar")->AddComponent<Slider>();
    EXPECT_EQ(slider->value(), 0);
    slider->SetValue(0.25f);
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    slider->SetValue(1.5f);
    EXPECT_EQ(slider->value(), 1);
    slider->SetValue(-2);
    EXPECT_EQ(slider->value(), 0);

    slider->minValue = 10;
    slider->maxValue = 20;
    EXPECT_EQ(slider->value(), 10);  // a narrowed range holds the old value too
    slider->SetValue(15);
    // (15 - 10) / (20 - 10) = 0.5.
    EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.5f);
    // Minimum and maximum are now equal, so the range has no width to divide by; the normalized
    // value must be 0 rather than NaN.
    slider->maxValue = 10;
    EXPECT_EQ(slider->normalizedValue(), 0);
}

TEST_F(SliderTest, ATemplateSetsRangeAndValue) {
    GameObject* root = Template::Parse(
        "Bar", R"({"components": [{"type": "Slider", "fields": {"minValue": 1, "maxValue": 5, "value": 9}}]})");
    ASSERT_NE(root, nullptr);
    auto* copy = Instantiate(root->GetComponent<Slider>());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->minValue, 1);
    EXPECT_EQ(copy->maxValue, 5);
    // The 9 in the template lies above the maximum of 5.
    EXPECT_EQ(copy->value(), 5);
}

}  // namespace
