/*
 * Checks that instantiating a RawImage shares its texture with the copy, and that a template may
 * leave the texture null but cannot name a file for it.
 */
#include "engine/ui/RawImage.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/scene/GameObject.h"
#include "engine/scene/Template.h"
#include "engine/image/Texture2D.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class RawImageTest : public support::PlayerTest {};

TEST_F(RawImageTest, ACopySharesTheTextureAndAFileGivesOnlyNone) {
    GameObject* root = Template::Parse("Bg", R"({"components": [{"type": "RawImage", "fields": {"texture": null}}]})");
    ASSERT_NE(root, nullptr);
    auto* original = root->GetComponent<RawImage>();
    EXPECT_EQ(original->texture, nullptr);
    original->texture = std::make_shared<Texture2D>(4, 2);
    auto* copy = Instantiate(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->texture, original->texture);

    // The explicit null was accepted without a message. This has to come before the next parse,
    // which is expected to log one.
    EXPECT_FALSE(log->Contains("RawImage"));
    EXPECT_NE(Template::Parse("Bad", R"({"components": [{"type": "RawImage", "fields": {"texture": "bg.png"}}]})"),
              nullptr);
    EXPECT_TRUE(log->Contains("texture is set from code"));
}

}  // namespace
