/*
 * Sends a texture through EncodeToPNG and back through LoadImage, and resizes raw RGBA buffers
 * with ScaleRgba, including input that both must refuse.
 */
#include "engine/image/ImageConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

TEST(ImageConversionTest, APngEncodedTextureDecodesToTheSamePixels) {
    Texture2D texture(3, 2);
    // The 3 x 2 texture has 24 bytes and 23 * 11 is 253, so no value wraps or repeats, and a
    // swapped row, pixel or channel would show.
    for (size_t i = 0; i < texture.pixels.size(); ++i) texture.pixels[i] = static_cast<uint8_t>(i * 11);
    std::string error;
    auto png = EncodeToPNG(texture, &error);
    ASSERT_TRUE(png) << error;
    EXPECT_EQ(png->substr(1, 3), "PNG");
    Texture2D decoded;
    ASSERT_TRUE(decoded.LoadImage(*png));
    EXPECT_EQ(decoded.width, 3);
    EXPECT_EQ(decoded.height, 2);
    EXPECT_EQ(decoded.pixels, texture.pixels);

    EXPECT_FALSE(EncodeToPNG(Texture2D()));
    Texture2D wrong(3, 2);
    // One byte short of width * height * 4, so the size fields no longer describe the buffer.
    wrong.pixels.pop_back();
    EXPECT_FALSE(EncodeToPNG(wrong, &error));
}

TEST(ImageConversionTest, AScaledCopyHasTheNewSizeAndKeepsFlatColours) {
    std::vector<uint8_t> from(4 * 2 * 4);
    for (size_t i = 0; i < from.size(); i += 4) {
        from[i] = 10;
        from[i + 1] = 200;
        from[i + 2] = 30;
        from[i + 3] = 255;
    }
    std::vector<uint8_t> to;
    // Going from 4 x 2 to 9 x 5 is no whole multiple, so target pixels fall between source pixels;
    // blending equal colours must still give exactly that colour.
    ASSERT_TRUE(ScaleRgba(from, 4, 2, to, 9, 5));
    ASSERT_EQ(to.size(), 9u * 5 * 4);
    for (size_t i = 0; i < to.size(); i += 4) {
        EXPECT_EQ(to[i], 10);
        EXPECT_EQ(to[i + 1], 200);
        EXPECT_EQ(to[i + 2], 30);
        EXPECT_EQ(to[i + 3], 255);
    }
    ASSERT_TRUE(ScaleRgba(from, 4, 2, to, 4, 2));  // the same size: a plain copy
    EXPECT_EQ(to, from);

    std::vector<uint8_t> kept = to;
    EXPECT_FALSE(ScaleRgba(from, 4, 3, to, 2, 2));  // the pixels are not of that size
    EXPECT_FALSE(ScaleRgba(from, 4, 2, to, 0, 2));
    EXPECT_FALSE(ScaleRgba(from, 0, 0, to, 2, 2));
    EXPECT_EQ(to, kept);
}

}  // namespace
