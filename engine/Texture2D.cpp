/*
 * Holds an image's size and pixels together: LoadImage decodes into locals and assigns all three
 * members only after the decoder succeeded.
 */
#include "engine/Texture2D.h"

#include <climits>

#include "engine/StbImage.h"

namespace engine {

Texture2D::Texture2D(int w, int h) : Object(""), width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

bool Texture2D::LoadImage(std::string_view bytes, std::string* error) {
    // The decoder takes its length as an int.
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        if (error) *error = "image too large";
        return false;
    }
    int w = 0, h = 0;
    std::vector<uint8_t> decoded;
    if (!stb::DecodeRgba(bytes, w, h, decoded, error)) return false;
    width = w;
    height = h;
    pixels = std::move(decoded);
    return true;
}

}  // namespace engine
