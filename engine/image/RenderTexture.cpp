#include "engine/image/RenderTexture.h"

#include <algorithm>

#include "engine/image/ImageConversion.h"
#include "engine/Player.h"

namespace engine {
namespace {

// The running player's temporary targets and its active target.
struct RenderTexturePool {
    struct Entry {
        std::shared_ptr<RenderTexture> texture;
        bool inUse = false;
    };
    std::vector<Entry> entries;
    std::shared_ptr<RenderTexture> active;
};

RenderTexturePool& Pool() { return Player::Current().Service<RenderTexturePool>(); }

// A channel value as a 4-bit channel keeps it: the nearest of its 16 levels, spread back over 0..255.
uint8_t ToFourBits(uint8_t value) { return static_cast<uint8_t>((value * 15 + 127) / 255 * 17); }

bool Contains(int outerWidth, int outerHeight, int x, int y, int width, int height) {
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 && x <= outerWidth - width && y <= outerHeight - height;
}

}  // namespace

RenderTexture::RenderTexture(int w, int h, int depthBits)
    : Texture(w, h), depth(depthBits) {}

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBuffer) {
    if (width <= 0 || height <= 0) return nullptr;
    auto& pool = Pool();
    for (auto& entry : pool.entries) {
        const RenderTexture& t = *entry.texture;
        if (!entry.inUse && t.width == width && t.height == height && t.depth == depthBuffer) {
            entry.inUse = true;
            return entry.texture;
        }
    }
    auto texture = std::make_shared<RenderTexture>(width, height, depthBuffer);
    pool.entries.push_back({texture, true});
    return texture;
}

bool RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    if (!texture) return false;
    for (auto& entry : Pool().entries)
        if (entry.texture == texture && entry.inUse) {
            entry.inUse = false;
            return true;
        }
    return false;
}

RenderTexture::PoolCounts RenderTexture::poolCounts() {
    PoolCounts counts;
    for (const auto& entry : Pool().entries) ++(entry.inUse ? counts.inUse : counts.free);
    return counts;
}

std::shared_ptr<RenderTexture> RenderTexture::active() { return Pool().active; }

void RenderTexture::SetActive(std::shared_ptr<RenderTexture> texture) { Pool().active = std::move(texture); }

bool ReadPixels(Texture2D& destination, int x, int y, int width, int height, int destX, int destY,
                std::string* error) {
    auto source = RenderTexture::active();
    if (!source) {
        if (error) *error = "no render target is active";
        return false;
    }
    if (destination.pixels.size() != static_cast<size_t>(destination.width) * destination.height * 4 ||
        !Contains(source->width, source->height, x, y, width, height) ||
        !Contains(destination.width, destination.height, destX, destY, width, height)) {
        if (error) *error = "the rectangle lies outside the render target or the texture";
        return false;
    }
    const bool fourBits = destination.format == TextureFormat::ARGB4444;
    for (int row = 0; row < height; ++row) {
        const uint8_t* from = source->pixels.data() + (static_cast<size_t>(y + row) * source->width + x) * 4;
        uint8_t* to = destination.pixels.data() + (static_cast<size_t>(destY + row) * destination.width + destX) * 4;
        const size_t bytes = static_cast<size_t>(width) * 4;
        if (fourBits)
            std::transform(from, from + bytes, to, ToFourBits);
        else
            std::copy(from, from + bytes, to);
    }
    return true;
}

bool Blit(const Texture2D& source, RenderTexture& destination) {
    return ScaleRgba(source.pixels, source.width, source.height, destination.pixels, destination.width,
                     destination.height);
}

}  // namespace engine
