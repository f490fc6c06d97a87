#pragma once
// The one place that compiles stb_image: PNG and JPEG decoding into RGBA8. Internal to engine/.
// Functions without shared state: any thread.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine::stb {

bool DecodeRgba(std::string_view bytes, int& width, int& height, std::vector<uint8_t>& pixels, std::string* error);

// The image's dimensions from its header alone, without decoding the pixels.
bool ReadDimensions(std::string_view bytes, int& width, int& height, std::string* error);

}  // namespace engine::stb
