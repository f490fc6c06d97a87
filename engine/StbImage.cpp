/*
 * Compiles the stb_image implementation into this unit, limited to PNG and JPEG held in memory,
 * and wraps its C interface so that callers get a vector of their own or false with a reason.
 */
#include "engine/StbImage.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
// Larger sides are refused, which bounds a decoded image to 16384 * 16384 * 4 bytes, or 1 GiB.
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#pragma GCC diagnostic pop

#include <cstring>

namespace engine::stb {

// The input must fit an int, the length type stb takes; Texture2D::LoadImage checks this before
// calling.
bool DecodeRgba(std::string_view bytes, int& width, int& height, std::vector<uint8_t>& pixels, std::string* error) {
    int channels = 0;
    stbi_uc* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!data) {
        if (error) *error = std::string("cannot decode image: ") + stbi_failure_reason();
        return false;
    }
    // The cast makes the whole product size_t arithmetic instead of int.
    size_t size = static_cast<size_t>(width) * height * 4;
    pixels.assign(data, data + size);
    stbi_image_free(data);
    return true;
}

bool ReadDimensions(std::string_view bytes, int& width, int& height, std::string* error) {
    int channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                               &height, &channels)) {
        if (error) *error = std::string("cannot read image header: ") + stbi_failure_reason();
        return false;
    }
    return true;
}

}  // namespace engine::stb
