#pragma once
// A texture of the player: RGBA8 pixels in memory, rows from the top, decoded from PNG or JPEG bytes. An engine
// object, so a texture loaded from a resource bundle compares equal to none once its bundle destroyed it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Object.h"

namespace engine {

class Texture2D : public Object {
public:
    Texture2D() : Object("") {}
    Texture2D(int width, int height);

    // Replaces the image with the one the bytes hold; false, with the image unchanged, when they do not decode.
    bool LoadImage(std::string_view bytes, std::string* error = nullptr);

    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4
    // Whether the pixels stay readable from code (a texture made only for display may drop them).
    bool readable = true;
};

}  // namespace engine
