#include "tools/content/Png.h"

#include <stdexcept>

// Static, so that this copy of the encoder never meets another one at link time.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace content {

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
        throw std::invalid_argument("EncodePng: the pixels do not match the size");
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4))
        throw std::runtime_error("EncodePng: the encoder failed");
    return png;
}

std::vector<std::uint8_t> MadePixels(int width, int height, std::uint64_t seed) {
    std::vector<std::uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    std::uint64_t state = seed | 1;
    for (size_t i = 0; i < rgba.size(); ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        rgba[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>(state);
    }
    return rgba;
}

std::string MadePng(int width, int height, std::uint64_t seed) {
    return EncodePng(width, height, MadePixels(width, height, seed));
}

}  // namespace content
