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

constexpr std::string_view kPngSignature("\x89PNG\r\n\x1a\n", 8);

std::uint32_t Be32(std::string_view bytes, size_t at) {
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// Whether every chunk of a PNG lies within its bytes, up to its end chunk. The decoder grows its buffer to a data
// chunk's stated length before reading it, so a few bytes stating a huge chunk would otherwise make it allocate
// gigabytes for an image that then fails. Bytes that are no PNG pass, for the decoder to judge.
bool PngChunksFit(std::string_view bytes) {
    if (!bytes.starts_with(kPngSignature)) return true;
    size_t at = kPngSignature.size();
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

std::uint32_t Be16(std::string_view bytes, size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 8 | static_cast<unsigned char>(bytes[at + 1]);
}

// The size that a PNG or JPEG header states, read by hand. The decoder's own reading refuses a side beyond the
// largest it decodes (STBI_MAX_DIMENSIONS), and an image that large would then read as no image at all, where the
// callers refuse it for its size (once, and naming it).
bool StatedSize(std::string_view bytes, int& width, int& height) {
    std::uint32_t w = 0, h = 0;
    if (bytes.starts_with(kPngSignature)) {
        if (bytes.size() < 24 || bytes.substr(12, 4) != "IHDR") return false;
        w = Be32(bytes, 16);
        h = Be32(bytes, 20);
    } else if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
               static_cast<unsigned char>(bytes[1]) == 0xD8) {
        // The segments up to the first frame header (SOF0 to SOF15; C4, C8 and CC are other segments).
        size_t at = 2;
        while (w == 0 && bytes.size() - at >= 4) {
            if (static_cast<unsigned char>(bytes[at]) != 0xFF) return false;
            const unsigned marker = static_cast<unsigned char>(bytes[at + 1]);
            if (marker == 0xFF) {  // a fill byte
                ++at;
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA) return false;  // the end, or a scan before any frame header
            const size_t length = Be16(bytes, at + 2);
            if (length < 2) return false;
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
                if (bytes.size() - at < 9) return false;
                h = Be16(bytes, at + 5);
                w = Be16(bytes, at + 7);
                break;
            }
            if (bytes.size() - at - 2 < length) return false;
            at += 2 + length;
        }
    }
    if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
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
    if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &width,
                              &height, &channels))
        return true;
    // Beyond what the decoder reads, an image is still one of its stated size (never decoded: every caller's
    // largest side is far below the decoder's).
    if (int w = 0, h = 0; StatedSize(bytes, w, h) && (w > STBI_MAX_DIMENSIONS || h > STBI_MAX_DIMENSIONS)) {
        width = w;
        height = h;
        return true;
    }
    if (error) *error = "cannot read image header: " + FailureReason();
    return false;
}

}  // namespace engine::stb
