#pragma once
// PNG images for content sets and tests, encoded with stb_image_write. Any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// The PNG of RGBA8 pixels, rows from the top.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);
// A small image whose pixels follow from `seed`, so that made textures differ from each other and stay the same
// from one build to the next.
std::string MadePng(int width, int height, std::uint64_t seed);
// The pixels MadePng encodes.
std::vector<std::uint8_t> MadePixels(int width, int height, std::uint64_t seed);

}  // namespace content
