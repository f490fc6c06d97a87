#include "engine/image/StbImage.h"

#include <assert.h>
#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <cstring>

namespace {

// stb copies zero bytes out of a buffer it has not allocated yet (an empty first PNG data chunk), which passes null
// to memcpy; a copy of nothing is skipped here, so the decoder never does.
void* CopyBytes(void* to, const void* from, size_t size) { return size ? std::memcpy(to, from, size) : to; }

// The largest block the decoder may allocate while it decodes the current image on this thread. The decoder grows
// its buffer for the inflated image data by doubling, with no bound but 4 GiB, so a few kilobytes of compressed
// data could otherwise take gigabytes; a refused allocation is the decoder's ordinary "out of memory" failure.
thread_local size_t allocationLimit = SIZE_MAX;

void* LimitedMalloc(size_t size) { return size > allocationLimit ? nullptr : std::malloc(size); }
void* LimitedRealloc(void* block, size_t size) { return size > allocationLimit ? nullptr : std::realloc(block, size); }

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#define memcpy(to, from, size) CopyBytes(to, from, size)
#define STBI_MALLOC(size) LimitedMalloc(size)
#define STBI_REALLOC(block, size) LimitedRealloc(block, size)
#define STBI_FREE(block) std::free(block)
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_MAX_DIMENSIONS 16384
#include <stb_image.h>
#undef memcpy
#pragma GCC diagnostic pop

namespace engine::stb {
namespace {

std::uint32_t Be32(std::string_view bytes, size_t at) {
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether every chunk of a PNG lies within its bytes, up to its end chunk. The decoder grows its buffer to a data
// chunk's stated length before reading it, so a few bytes stating a huge chunk would otherwise make it allocate
// gigabytes for an image that then fails. Bytes that are no PNG pass, for the decoder to judge.
bool PngChunksFit(std::string_view bytes) {
    static constexpr std::string_view kSignature("\x89PNG\r\n\x1a\n", 8);
    if (!bytes.starts_with(kSignature)) return true;
    size_t at = kSignature.size();
    while (bytes.size() - at >= 8) {
        const std::uint32_t length = Be32(bytes, at);
        if (length > bytes.size() - at - 8) return false;
        if (bytes.substr(at + 4, 4) == "IEND") return true;
        at += 8 + static_cast<size_t>(length);
        if (bytes.size() - at < 4) break;  // no room for the chunk's checksum
        at += 4;
    }
    return true;
}

// The decoder's reason for its last failure; it gives none for some corrupt images.
std::string FailureReason() {
    const char* reason = stbi_failure_reason();
    return reason ? reason : "corrupt image";
}

// Bounds the decoder's allocations, for as long as it lives, by what an image of the header's size can need: its
// pixels at up to 8 bytes each (16-bit RGBA), with the decoder's doubling and block padding, and the compressed data
// gathered from the input.
class AllocationLimit {
public:
    AllocationLimit(int width, int height, size_t inputSize) {
        const size_t w = static_cast<size_t>(width) + 16, h = static_cast<size_t>(height) + 16;
        allocationLimit = 16 * w * h + 2 * inputSize + (size_t{1} << 20);
    }
    ~AllocationLimit() { allocationLimit = SIZE_MAX; }
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace

bool DecodeRgba(std::string_view bytes, int& width, int& height, std::vector<uint8_t>& pixels, std::string* error) {
    if (!PngChunksFit(bytes)) {
        if (error) *error = "cannot decode image: a PNG chunk runs past the end of the image";
        return false;
    }
    const auto* input = reinterpret_cast<const stbi_uc*>(bytes.data());
    const int inputSize = static_cast<int>(bytes.size());
    int channels = 0;
    if (!stbi_info_from_memory(input, inputSize, &width, &height, &channels)) {
        if (error) *error = "cannot decode image: " + FailureReason();
        return false;
    }
    stbi_uc* data = nullptr;
    {
        AllocationLimit limit(width, height, bytes.size());
        data = stbi_load_from_memory(input, inputSize, &width, &height, &channels, 4);
    }
    if (!data) {
        if (error) *error = "cannot decode image: " + FailureReason();
        return false;
    }
    size_t size = static_cast<size_t>(width) * height * 4;
    pixels.assign(data, data + size);
    stbi_image_free(data);
    return true;
}

bool ReadDimensions(std::string_view bytes, int& width, int& height, std::string* error) {
    int channels = 0;
    if (!stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                               &height, &channels)) {
        if (error) *error = "cannot read image header: " + FailureReason();
        return false;
    }
    return true;
}

}  // namespace engine::stb
