#include "engine/image/StbImage.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/content/Png.h"

using namespace engine;

namespace {

std::string Be32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
            static_cast<char>(value)};
}

// The image's bytes with `chunk` put before its first data chunk (the decoder does not check chunk checksums).
std::string WithChunkBeforeData(const std::string& png, const std::string& chunk) {
    const size_t data = png.find("IDAT") - 4;
    return png.substr(0, data) + chunk + png.substr(data);
}

TEST(StbImageTest, AnEmptyFirstDataChunkDecodes) {
    const std::string png = WithChunkBeforeData(content::MadePng(3, 2, 5), Be32(0) + "IDAT" + Be32(0));
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(stb::DecodeRgba(png, width, height, pixels, &error)) << error;
    EXPECT_EQ(width, 3);
    EXPECT_EQ(pixels, content::MadePixels(3, 2, 5));
}

// A chunk that states more bytes than the image has is refused before the decoder sizes a buffer by it.
TEST(StbImageTest, AChunkLongerThanTheImageIsRefused) {
    const std::string png = content::MadePng(2, 2, 6);
    for (std::uint32_t length : {std::uint32_t{1} << 30, std::uint32_t{0x80000000}, std::uint32_t{0xffffff00},
                                 std::uint32_t{100}}) {
        const std::string bad = WithChunkBeforeData(png, Be32(length) + "IDAT" + std::string(40, 'x'));
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        std::string error;
        EXPECT_FALSE(stb::DecodeRgba(bad, width, height, pixels, &error)) << length;
        EXPECT_NE(error.find("runs past the end"), std::string::npos) << error;
    }
    std::string cut = png.substr(0, png.size() - 14);  // into the data chunk
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
    EXPECT_FALSE(stb::DecodeRgba(cut, width, height, pixels, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(stb::DecodeRgba("not an image", width, height, pixels, &error));
    EXPECT_NE(error.find("cannot decode image: "), std::string::npos) << error;
}

// Image data that inflates to far more than the header's size needs (a few kilobytes of compressed zeros for a 1x1
// image) is refused before the decoder's buffer grows to hold it all; the same data under its own header decodes.
TEST(StbImageTest, DataInflatingFarPastTheImageIsRefused) {
    constexpr int kSide = 2048;
    std::string png = content::EncodePng(kSide, kSide, std::vector<std::uint8_t>(size_t{kSide} * kSide * 4, 0));
    ASSERT_LT(png.size(), 200000u);
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::string error;
    ASSERT_TRUE(stb::DecodeRgba(png, width, height, pixels, &error)) << error;
    EXPECT_EQ(width, kSide);

    png.replace(16, 8, Be32(1) + Be32(1));  // the header's width and height (the decoder checks no checksums)
    EXPECT_FALSE(stb::DecodeRgba(png, width, height, pixels, &error));
    EXPECT_NE(error.find("cannot decode image: "), std::string::npos) << error;
}

}  // namespace
