#pragma once
// Image conversions of textures: PNG encoding (stb_image_write) and scaled copies of RGBA8 pixels
// (stb_image_resize). Safe from any thread: they touch only what they are given.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/image/Texture2D.h"

namespace engine {

// The texture's pixels as a PNG file (RGBA, 8 bits per channel); nothing, with the reason, for an empty texture or
// pixels that do not match its size.
std::optional<std::string> EncodeToPNG(const Texture2D& texture, std::string* error = nullptr);

// Copies an RGBA8 image (rows from the top, no padding) scaled to `toWidth` x `toHeight` into `to`, which it
// resizes. An image of the same size is copied as it is. False, with `to` unchanged, when a size is not positive or
// `from` does not hold `fromWidth` x `fromHeight` pixels.
bool ScaleRgba(const std::vector<uint8_t>& from, int fromWidth, int fromHeight, std::vector<uint8_t>& to,
               int toWidth, int toHeight);

}  // namespace engine
