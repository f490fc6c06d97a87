// Textures from outside: the size check before decoding, pixel coordinates from the lower left, float colours that
// survive a round trip through 8 bits, and block reads and writes.
#include "engine/image/Texture2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/Archives.h"

using engine::Color;
using engine::Texture2D;

namespace {

// A 3 x 2 image; file rows run from the top: red green blue / white black grey.
std::vector<std::uint8_t> ThreeByTwo() {
    return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255,  // top row
            255, 255, 255, 255, 0, 0, 0, 255, 128, 128, 128, 200};
}

Color Byte(int r, int g, int b, int a) {
    return {static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f,
            static_cast<float>(a) / 255.0f};
}

TEST(Texture2DTest, PixelsCountFromTheLowerLeft) {
    for (bool jpeg : {false, true}) {
        SCOPED_TRACE(jpeg ? "jpeg" : "png");
        Texture2D texture(128, 128);
        std::string error;
        std::string bytes = jpeg ? support::EncodeJpeg(3, 2, ThreeByTwo()) : support::EncodePng(3, 2, ThreeByTwo());
        ASSERT_TRUE(texture.LoadImageWithin(bytes, Texture2D::kMaxImageSide, &error)) << error;
        ASSERT_EQ(texture.width, 3);
        ASSERT_EQ(texture.height, 2);
        if (jpeg) continue;  // lossy: only the size is exact
        EXPECT_EQ(texture.GetPixel(0, 0), Byte(255, 255, 255, 255));  // bottom left
        EXPECT_EQ(texture.GetPixel(2, 0), Byte(128, 128, 128, 200));  // bottom right
        EXPECT_EQ(texture.GetPixel(0, 1), Byte(255, 0, 0, 255));      // top left
        EXPECT_EQ(texture.GetPixel(2, 1), Byte(0, 0, 255, 255));      // top right
        // Outside reads clamp to the edge.
        EXPECT_EQ(texture.GetPixel(-5, 9), Byte(255, 0, 0, 255));
        EXPECT_EQ(texture.GetPixel(7, -1), Byte(128, 128, 128, 200));

        std::vector<Color> all = texture.GetPixels();
        ASSERT_EQ(all.size(), 6u);
        EXPECT_EQ(all[0], Byte(255, 255, 255, 255));
        EXPECT_EQ(all[3], Byte(255, 0, 0, 255));

        // A write at (1, 0) lands in the last row of `pixels`, which keeps rows from the top.
        texture.SetPixel(1, 0, Byte(1, 2, 3, 4));
        const std::uint8_t expected[] = {1, 2, 3, 4};
        EXPECT_EQ(std::memcmp(&texture.pixels[(1 * 3 + 1) * 4], expected, 4), 0);
        texture.SetPixel(3, 0, Byte(9, 9, 9, 9));  // outside: nothing
        EXPECT_EQ(texture.GetPixel(2, 0), Byte(128, 128, 128, 200));
    }
}

TEST(Texture2DTest, BlocksAreReadAndWrittenFromTheirLowerLeftCorner) {
    Texture2D texture(4, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) texture.SetPixel(x, y, Byte(x, y, 0, 255));
    auto block = texture.GetPixels(1, 1, 2, 2);
    ASSERT_TRUE(block);
    EXPECT_EQ(*block, (std::vector<Color>{Byte(1, 1, 0, 255), Byte(2, 1, 0, 255), Byte(1, 2, 0, 255),
                                          Byte(2, 2, 0, 255)}));

    Texture2D cell(2, 2);
    ASSERT_TRUE(cell.SetPixels(*block));
    EXPECT_EQ(cell.GetPixel(0, 0), Byte(1, 1, 0, 255));
    EXPECT_EQ(cell.GetPixel(1, 1), Byte(2, 2, 0, 255));
    ASSERT_TRUE(texture.SetPixels(2, 0, 2, 1, {Byte(7, 7, 7, 7), Byte(8, 8, 8, 8)}));
    EXPECT_EQ(texture.GetPixel(3, 0), Byte(8, 8, 8, 8));
    EXPECT_EQ(texture.GetPixel(3, 1), Byte(3, 1, 0, 255));

    std::string error;
    EXPECT_FALSE(texture.GetPixels(3, 0, 2, 1, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(texture.GetPixels(0, -1, 1, 1));
    EXPECT_FALSE(texture.SetPixels(0, 0, 2, 2, {Byte(1, 1, 1, 1)}, &error));
    EXPECT_FALSE(texture.SetPixels({Byte(1, 1, 1, 1)}));
    EXPECT_EQ(texture.GetPixel(0, 0), Byte(0, 0, 0, 255));  // refused writes change nothing
}

TEST(Texture2DTest, FloatColoursSurviveTheRoundTrip) {
    Texture2D texture(256, 1);
    for (int v = 0; v < 256; ++v) texture.SetPixel(v, 0, Byte(v, 255 - v, v, 255));
    for (int v = 0; v < 256; ++v) {
        EXPECT_EQ(texture.pixels[static_cast<size_t>(v) * 4], v);
        EXPECT_EQ(texture.GetPixel(v, 0), Byte(v, 255 - v, v, 255)) << v;
    }
    // Out of range channels clamp; a value between two steps rounds to the nearer.
    texture.SetPixel(0, 0, {-0.5f, 1.5f, 0.5f / 255.0f + 0.001f, std::nanf("")});
    EXPECT_EQ(texture.GetPixel(0, 0), Byte(0, 255, 1, 0));
}

TEST(Texture2DTest, ImageSizeIsCheckedBeforeDecoding) {
    Texture2D texture(128, 128);
    std::string error;
    EXPECT_TRUE(texture.LoadImageWithin(support::SolidPng(4096, 1, 1, 2, 3), Texture2D::kMaxImageSide, &error)) << error;
    EXPECT_EQ(texture.width, 4096);

    // A header that claims 8000 x 8000 over the data of one pixel: refused by its size, not by a decode error.
    std::string forged = support::SolidPng(1, 1, 1, 2, 3);
    const unsigned char side[4] = {0x00, 0x00, 0x1f, 0x40};  // 8000, big-endian, as the header stores it
    std::memcpy(forged.data() + 16, side, 4);
    std::memcpy(forged.data() + 20, side, 4);
    EXPECT_FALSE(texture.LoadImageWithin(forged, Texture2D::kMaxImageSide, &error));
    EXPECT_NE(error.find("8000x8000 exceeds 4096"), std::string::npos) << error;
    EXPECT_EQ(texture.width, 4096);  // unchanged
    // Beyond the largest side the decoder reads at all, a header still tells the size that is refused.
    const unsigned char huge[4] = {0x00, 0x00, 0xea, 0x60};  // 60000
    std::memcpy(forged.data() + 16, huge, 4);
    std::memcpy(forged.data() + 20, huge, 4);
    const std::string jpeg("\xff\xd8\xff\xe0\x00\x04\x00\x00\xff\xc0\x00\x11\x08\xea\x60\xea\x60\x03", 18);
    for (const std::string& bytes : {forged, jpeg}) {
        EXPECT_FALSE(texture.LoadImageWithin(bytes, Texture2D::kMaxImageSide, &error));
        EXPECT_NE(error.find("60000x60000 exceeds 4096"), std::string::npos) << error;
    }

    EXPECT_FALSE(texture.LoadImageWithin(support::SolidPng(2, 5, 0, 0, 0), 4, &error));
    EXPECT_NE(error.find("2x5"), std::string::npos) << error;
    EXPECT_FALSE(texture.LoadImageWithin("GIF89a not an image", Texture2D::kMaxImageSide, &error));
    EXPECT_EQ(texture.width, 4096);
}

}  // namespace
