#pragma once
// A texture of the player decoded from PNG or JPEG bytes, or filled from code. A texture in a format of fewer bits
// keeps its pixels as RGBA8 too, with the values that format can hold. Main thread only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/image/Color.h"
#include "engine/image/Texture.h"

namespace engine {

class Texture2D : public Texture {
public:
    Texture2D() = default;
    Texture2D(int width, int height);
    Texture2D(int width, int height, TextureFormat format);

    // Replaces the image with the one the bytes hold (its size, and the format RGBA32); false, with the image
    // unchanged, when they do not decode.
    bool LoadImage(std::string_view bytes, std::string* error = nullptr);

    TextureFormat format = TextureFormat::RGBA32;
    // Whether the pixels stay readable from code (a texture made only for display may drop them).
    bool readable = true;

    // ---- Checked decoding, pixel access and a name, for content from outside ----
    // Pixel coordinates in this block have their origin at the lower left: x to the right, y upwards (row 0 is the
    // bottom row), whereas `pixels` keeps rows from the top. Colours are floats, 0 to 1 per channel.

    // The largest texture the device allows, per side: every image and video picture from outside is held to it,
    // read from its header before any decoding, since a small compressed file can declare a huge image.
    static constexpr int kMaxImageSide = 4096;
    // As LoadImage, but reads the dimensions from the header first and refuses, without decoding, an image wider or
    // taller than `maxSide`.
    bool LoadImageWithin(std::string_view bytes, int maxSide = kMaxImageSide, std::string* error = nullptr);
    // The dimensions that the image's header states, read without decoding anything; false, with the reason, for
    // bytes that are no image the decoder reads.
    static bool ReadImageSize(std::string_view bytes, int& width, int& height, std::string* error = nullptr);
    // Why an image of `width` x `height` is refused under a cap of `maxSide` pixels a side; nothing when it fits.
    static std::optional<std::string> SizeRefusal(int width, int height, int maxSide);

    // The pixel at (x, y); coordinates outside the texture are clamped to its edge. A texture without pixels reads
    // as transparent black.
    Color GetPixel(int x, int y) const;
    // Sets the pixel at (x, y); nothing outside the texture. Channels are clamped to [0, 1] and rounded to 8 bits.
    void SetPixel(int x, int y, const Color& color);
    // Every pixel, rows from the bottom, each row from the left.
    std::vector<Color> GetPixels() const;
    // The block whose lower-left corner is (x, y), in the same order; nothing when it does not lie inside.
    std::optional<std::vector<Color>> GetPixels(int x, int y, int blockWidth, int blockHeight,
                                                std::string* error = nullptr) const;
    // Sets every pixel from `colors` (rows from the bottom); false when their number is not width * height.
    bool SetPixels(const std::vector<Color>& colors, std::string* error = nullptr);
    // Sets the block whose lower-left corner is (x, y); false when it does not lie inside or `colors` does not
    // hold blockWidth * blockHeight colours.
    bool SetPixels(int x, int y, int blockWidth, int blockHeight, const std::vector<Color>& colors,
                   std::string* error = nullptr);
    // Makes the pixels set since the last call the texture's content. The headless player draws from `pixels`
    // directly, so there is nothing to upload; callers call it where a device would need it.
    void Apply() {}
};

}  // namespace engine
