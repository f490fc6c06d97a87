#pragma once
// What every texture of the player is (an image texture, a render target), so that a screen element can show either,
// and the pixel formats a texture can keep. Every texture keeps RGBA8 pixels in memory, rows from the top. An engine
// object, so a texture loaded from a resource bundle compares equal to none once its bundle destroyed it. Main thread
// only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/scene/Object.h"

namespace engine {

enum class TextureFormat {
    RGBA32,    // 8 bits per channel
    ARGB4444,  // 4 bits per channel: every channel keeps only its top 4 bits' worth of levels
};

class Texture : public Object {
public:
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 4

protected:
    Texture() : Object("") {}
    // A texture of this size (a negative side counts as 0), every pixel transparent black.
    Texture(int w, int h)
        : Object(""), width(w > 0 ? w : 0), height(h > 0 ? h : 0),
          pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0) {}
};

}  // namespace engine
