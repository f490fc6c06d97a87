#include "engine/image/ImageConversion.h"

#include <climits>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wdouble-promotion"
// Kept private to this file, so that a program that also compiles these libraries (a test that writes images) links.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb_image_write.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb_image_resize.h>
#pragma GCC diagnostic pop

namespace engine {
namespace {

bool HoldsImage(const std::vector<uint8_t>& pixels, int width, int height) {
    return width > 0 && height > 0 && width <= INT_MAX / 4 / height &&
           pixels.size() == static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

}  // namespace

std::optional<std::string> EncodeToPNG(const Texture2D& texture, std::string* error) {
    if (!HoldsImage(texture.pixels, texture.width, texture.height)) {
        if (error) *error = "the texture holds no image of its size";
        return std::nullopt;
    }
    std::string png;
    auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    if (!stbi_write_png_to_func(append, &png, texture.width, texture.height, 4, texture.pixels.data(),
                                texture.width * 4)) {
        if (error) *error = "PNG encoding failed";
        return std::nullopt;
    }
    return png;
}

bool ScaleRgba(const std::vector<uint8_t>& from, int fromWidth, int fromHeight, std::vector<uint8_t>& to,
               int toWidth, int toHeight) {
    if (!HoldsImage(from, fromWidth, fromHeight) || toWidth <= 0 || toHeight <= 0 ||
        toWidth > INT_MAX / 4 / toHeight)
        return false;
    if (fromWidth == toWidth && fromHeight == toHeight) {
        to = from;
        return true;
    }
    std::vector<uint8_t> scaled(static_cast<size_t>(toWidth) * static_cast<size_t>(toHeight) * 4);
    if (!stbir_resize_uint8(from.data(), fromWidth, fromHeight, fromWidth * 4, scaled.data(), toWidth, toHeight,
                            toWidth * 4, 4))
        return false;
    to = std::move(scaled);
    return true;
}

}  // namespace engine
