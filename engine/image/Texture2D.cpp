/*
 * Decodes PNG or JPEG bytes into RGBA8 pixels, and converts between those bytes and float colours
 * for access from code. A checked load goes in a fixed order, the header's size, then the cap,
 * then the full decode, so an oversized image is turned down before memory is taken for its
 * pixels. Callers count rows from the bottom while the array starts with the top row, so pixel
 * access goes through height - 1 - y. Block access checks the whole rectangle before it touches a
 * pixel.
 */
#include "engine/image/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/Failure.h"
#include "engine/image/StbImage.h"

namespace engine {

Texture2D::Texture2D(int w, int h) : Texture(w, h) {}

Texture2D::Texture2D(int w, int h, TextureFormat textureFormat) : Texture2D(w, h) { format = textureFormat; }

bool Texture2D::LoadImage(std::string_view bytes, std::string* error) {
    // The decoder takes its input length as an int, which a longer input would not fit.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        if (error) *error = "image too large";
        return false;
    }
    // Decoding goes into locals, and the members change only after it succeeds; that keeps the old
    // image whole on failure.
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    if (!stb::DecodeRgba(bytes, w, h, decoded, error)) return false;
    width = w;
    height = h;
    pixels = std::move(decoded);
    format = TextureFormat::RGBA32;
    return true;
}

// ---- Checked decoding, pixel access and a name ----

namespace {

float ToFloat(uint8_t channel) { return static_cast<float>(channel) / 255.0f; }
uint8_t ToByte(float channel) {
    if (!(channel > 0)) return 0;  // also NaN
    if (channel >= 1) return 255;
    // Rounding to nearest lets a byte survive the trip through ToFloat and back; 0.5 gives 127.5,
    // stored as 128.
    return static_cast<uint8_t>(std::lround(channel * 255.0f));
}

std::string BlockText(int x, int y, int w, int h) {
    return std::to_string(w) + "x" + std::to_string(h) + " at (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

}  // namespace

bool Texture2D::LoadImageWithin(std::string_view bytes, int maxSide, std::string* error) {
    int w = 0, h = 0;
    if (!ReadImageSize(bytes, w, h, error)) return false;
    if (auto refusal = SizeRefusal(w, h, maxSide)) return Fail(error, std::move(*refusal));
    return LoadImage(bytes, error);
}

bool Texture2D::ReadImageSize(std::string_view bytes, int& width, int& height, std::string* error) {
    if (bytes.size() > static_cast<size_t>(INT_MAX)) return Fail(error, "image too large");
    return stb::ReadDimensions(bytes, width, height, error);
}

std::optional<std::string> Texture2D::SizeRefusal(int width, int height, int maxSide) {
    // A side equal to the cap still fits: under 4096, 4096x4096 passes and 4097x1 is refused.
    if (width <= maxSide && height <= maxSide) return std::nullopt;
    return "image of " + std::to_string(width) + "x" + std::to_string(height) + " exceeds " + std::to_string(maxSide) +
           " pixels per side";
}

Color Texture2D::GetPixel(int x, int y) const {
    // The array's length is tested too, since the pixels may be dropped while the size stays. The
    // clamps below need a side of at least 1.
    if (width <= 0 || height <= 0 || pixels.size() < static_cast<size_t>(width) * height * 4) return {};
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    // In a 4x3 texture, (1, 0) lies in stored row 2, so its bytes start at (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    return {ToFloat(p[0]), ToFloat(p[1]), ToFloat(p[2]), ToFloat(p[3])};
}

void Texture2D::SetPixel(int x, int y, const Color& color) {
    // Unlike GetPixel, a position outside is ignored, not clamped, so edge pixels are not
    // overwritten.
    if (x < 0 || y < 0 || x >= width || y >= height || pixels.size() < static_cast<size_t>(width) * height * 4) return;
    uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - y) * width + x) * 4];
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    p[3] = ToByte(color.a);
}

std::vector<Color> Texture2D::GetPixels() const {
    auto all = GetPixels(0, 0, width, height);
    return all ? std::move(*all) : std::vector<Color>{};
}

std::optional<std::vector<Color>> Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight,
                                                       std::string* error) const {
    // Comparing with width - x avoids the overflow that x + blockWidth could meet; x is known to
    // be non-negative by then. An empty block inside the bounds passes.
    if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 || blockWidth > width - x || blockHeight > height - y ||
        pixels.size() < static_cast<size_t>(width) * height * 4) {
        Fail(error, "block " + BlockText(x, y, blockWidth, blockHeight) + " lies outside the " +
                        std::to_string(width) + "x" + std::to_string(height) + " texture");
        return std::nullopt;
    }
    std::vector<Color> colors;
    colors.reserve(static_cast<size_t>(blockWidth) * blockHeight);
    for (int row = y; row < y + blockHeight; ++row) {
        const uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - row) * width + x) * 4];
        for (int column = 0; column < blockWidth; ++column, p += 4)
            colors.push_back({ToFloat(p[0]), ToFloat(p[1]), ToFloat(p[2]), ToFloat(p[3])});
    }
    return colors;
}

bool Texture2D::SetPixels(const std::vector<Color>& colors, std::string* error) {
    return SetPixels(0, 0, width, height, colors, error);
}

bool Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, const std::vector<Color>& colors,
                          std::string* error) {
    if (x < 0 || y < 0 || blockWidth < 0 || blockHeight < 0 || blockWidth > width - x || blockHeight > height - y ||
        pixels.size() < static_cast<size_t>(width) * height * 4)
        return Fail(error, "block " + BlockText(x, y, blockWidth, blockHeight) + " lies outside the " +
                               std::to_string(width) + "x" + std::to_string(height) + " texture");
    // The count must match exactly, because the loop below steps through the colours without a
    // bound of its own.
    if (colors.size() != static_cast<size_t>(blockWidth) * blockHeight)
        return Fail(error, std::to_string(colors.size()) + " colours for a block of " +
                               std::to_string(static_cast<size_t>(blockWidth) * blockHeight) + " pixels");
    const Color* c = colors.data();
    // The colour pointer runs on across rows: for a 2x2 block, colours 0 and 1 fill the lower row,
    // 2 and 3 the upper.
    for (int row = y; row < y + blockHeight; ++row) {
        uint8_t* p = &pixels[(static_cast<size_t>(height - 1 - row) * width + x) * 4];
        for (int column = 0; column < blockWidth; ++column, p += 4, ++c) {
            p[0] = ToByte(c->r);
            p[1] = ToByte(c->g);
            p[2] = ToByte(c->b);
            p[3] = ToByte(c->a);
        }
    }
    return true;
}

}  // namespace engine
