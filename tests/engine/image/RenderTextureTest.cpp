/*
 * Follows render targets from pool to pixels: GetTemporary hands one out, Blit fills it from a
 * texture, SetActive makes it the source that ReadPixels copies from, and ReleaseTemporary gives
 * it back for reuse. The pool and the active target are static state, and a restarted player
 * begins with neither.
 */
#include "engine/image/RenderTexture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "engine/image/Texture2D.h"
#include "support/PlayerTest.h"

using namespace engine;

namespace {

class RenderTextureTest : public support::PlayerTest {};

// Pixels are 4 bytes each, row after row: with width 4, pixel (3, 2) starts at (2 * 4 + 3) * 4 =
// 44. Nothing checks the range, so x and y must lie inside the image.
void Fill(std::vector<uint8_t>& pixels, int width, int x, int y, std::array<uint8_t, 4> rgba) {
    std::copy(rgba.begin(), rgba.end(), pixels.begin() + (static_cast<size_t>(y) * width + x) * 4);
}

// Returns the four channels as one array, so that a single comparison covers the whole pixel.
std::array<uint8_t, 4> At(const std::vector<uint8_t>& pixels, int width, int x, int y) {
    std::array<uint8_t, 4> rgba;
    std::copy_n(pixels.begin() + (static_cast<size_t>(y) * width + x) * 4, 4, rgba.begin());
    return rgba;
}

TEST_F(RenderTextureTest, TemporaryTargetsAreReusedBySizeAndDepthOnceReleased) {
    auto a = RenderTexture::GetTemporary(1280, 720, 24);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->width, 1280);
    EXPECT_EQ(a->height, 720);
    EXPECT_EQ(a->depth, 24);
    EXPECT_EQ(a->pixels.size(), 1280u * 720 * 4);
    auto b = RenderTexture::GetTemporary(1280, 720, 24);  // a is in use: a second one
    EXPECT_NE(a, b);
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 2);

    // A marker that tells later whether reuse clears the pixels.
    a->pixels[0] = 77;
    EXPECT_TRUE(RenderTexture::ReleaseTemporary(a));
    EXPECT_FALSE(RenderTexture::ReleaseTemporary(a));  // once only
    EXPECT_EQ(RenderTexture::poolCounts().free, 1);
    // A free target is handed out only when width, height and depth all match; until then it stays
    // in the pool and other requests get new targets.
    EXPECT_NE(RenderTexture::GetTemporary(1280, 720, 16), a);  // other depth
    EXPECT_NE(RenderTexture::GetTemporary(640, 720, 24), a);   // other size
    auto again = RenderTexture::GetTemporary(1280, 720, 24);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->pixels[0], 77);  // reused as it was left

    EXPECT_FALSE(RenderTexture::ReleaseTemporary(std::make_shared<RenderTexture>(4, 4, 0)));  // not from the pool
    EXPECT_FALSE(RenderTexture::ReleaseTemporary(nullptr));
    EXPECT_EQ(RenderTexture::GetTemporary(0, 720, 24), nullptr);
}

TEST_F(RenderTextureTest, ANewPlayerStartsWithAnEmptyPoolAndNoActiveTarget) {
    auto target = RenderTexture::GetTemporary(8, 8, 24);
    RenderTexture::SetActive(target);
    EXPECT_EQ(RenderTexture::active(), target);
    RestartPlayer();
    EXPECT_EQ(RenderTexture::active(), nullptr);
    EXPECT_EQ(RenderTexture::poolCounts().inUse, 0);
    EXPECT_EQ(RenderTexture::poolCounts().free, 0);
    // The test still holds the old target, so its address cannot be taken by a new one and the
    // comparison is meaningful.
    EXPECT_NE(RenderTexture::GetTemporary(8, 8, 24), target);
}

TEST_F(RenderTextureTest, ReadPixelsCopiesARectangleOfTheActiveTargetInTheTexturesFormat) {
    Texture2D texture(4, 3, TextureFormat::ARGB4444);
    EXPECT_FALSE(ReadPixels(texture, 0, 0, 4, 3, 0, 0));  // nothing active

    auto target = RenderTexture::GetTemporary(4, 3, 24);
    Fill(target->pixels, 4, 0, 0, {255, 0, 8, 255});
    Fill(target->pixels, 4, 1, 0, {100, 200, 17, 128});
    Fill(target->pixels, 4, 3, 2, {1, 2, 3, 4});
    RenderTexture::SetActive(target);
    std::string error;
    ASSERT_TRUE(ReadPixels(texture, 0, 0, 4, 3, 0, 0, &error)) << error;
    texture.Apply();
    // 4 bits a channel: each value goes to the nearest of 0, 17, 34, ... 255.
    EXPECT_EQ(At(texture.pixels, 4, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    // Worked out for 100: 100 / 17 is 5.88, so step 6, which is 102. Likewise 200 goes to step 12
    // (204) and 128 to step 8 (136), while 17 is a step already.
    EXPECT_EQ(At(texture.pixels, 4, 1, 0), (std::array<uint8_t, 4>{102, 204, 17, 136}));
    // The values 1 to 4 lie below 8.5, half a step, so all of them, alpha too, become 0.
    EXPECT_EQ(At(texture.pixels, 4, 3, 2), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    // The default format keeps all 8 bits, so the bytes arrive unchanged, and pixels outside the
    // rectangle stay 0 as created.
    Texture2D exact(2, 2);
    ASSERT_TRUE(ReadPixels(exact, 1, 0, 1, 1, 1, 1));  // one pixel, placed at (1, 1)
    EXPECT_EQ(At(exact.pixels, 2, 1, 1), (std::array<uint8_t, 4>{100, 200, 17, 128}));
    EXPECT_EQ(At(exact.pixels, 2, 0, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));

    // Columns 3 and 4 are asked of a target 4 wide, whose last column is 3. The next call fits the
    // target but would write column 2 of a texture 2 wide.
    EXPECT_FALSE(ReadPixels(exact, 3, 0, 2, 1, 0, 0));   // outside the target
    EXPECT_FALSE(ReadPixels(exact, 0, 0, 2, 2, 1, 0));   // outside the texture
    EXPECT_FALSE(ReadPixels(exact, -1, 0, 1, 1, 0, 0));
}

TEST_F(RenderTextureTest, BlitScalesAnImageToTheTargetsSize) {
    Texture2D source(2, 2);  // four quarters
    Fill(source.pixels, 2, 0, 0, {255, 0, 0, 255});
    Fill(source.pixels, 2, 1, 0, {0, 255, 0, 255});
    Fill(source.pixels, 2, 0, 1, {0, 0, 255, 255});
    Fill(source.pixels, 2, 1, 1, {255, 255, 255, 255});
    auto target = RenderTexture::GetTemporary(16, 8, 24);
    ASSERT_TRUE(Blit(source, *target));
    EXPECT_EQ(target->pixels.size(), 16u * 8 * 4);
    // Only the corners are compared, because pixels near the borders between quarters may be a mix
    // of colours. They also show that the image is neither flipped nor turned.
    EXPECT_EQ(At(target->pixels, 16, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(At(target->pixels, 16, 15, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
    EXPECT_EQ(At(target->pixels, 16, 0, 7), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(At(target->pixels, 16, 15, 7), (std::array<uint8_t, 4>{255, 255, 255, 255}));
    EXPECT_FALSE(Blit(Texture2D(), *target));
}

}  // namespace
