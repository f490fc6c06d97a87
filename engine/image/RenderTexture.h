#pragma once
// Render targets: textures that the player draws into (a video frame, a copied image), kept as RGBA8 pixels in memory,
// rows from the top, with the bits of their depth buffer as a plain number (nothing headless draws with depth).
// Temporary targets come from the player's pool: GetTemporary hands out a free one of the same size and depth bits,
// or a new one, and ReleaseTemporary gives it back for reuse (its pixels stay as they were). One target may be the
// active one, which ReadPixels reads. The pool and the active target belong to the running player, so a new player
// starts with neither. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/image/Texture.h"
#include "engine/image/Texture2D.h"

namespace engine {

class RenderTexture final : public Texture {
public:
    // A target of this size, every pixel transparent black.
    RenderTexture(int width, int height, int depth);

    // Its size stays as made: the pool hands targets out by size.
    const int depth;  // bits of the depth buffer

    // A free pooled target of this size and depth, or a new one that joins the pool; null for a size that is not
    // positive.
    static std::shared_ptr<RenderTexture> GetTemporary(int width, int height, int depthBuffer = 0);
    // Gives a target from GetTemporary back to the pool; false (and nothing changes) for none, a target that is not
    // from the pool, or one already given back.
    static bool ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture);

    struct PoolCounts {
        int inUse = 0;
        int free = 0;
    };
    static PoolCounts poolCounts();

    // The active target (none at first); ReadPixels reads it.
    static std::shared_ptr<RenderTexture> active();
    static void SetActive(std::shared_ptr<RenderTexture> texture);
};

// Reads the rectangle of the active target that starts at (x, y) from its top left into `destination` at
// (destX, destY), converted to the destination's format. False, with the reason and `destination` unchanged, when no
// target is active or the rectangle does not lie inside both.
bool ReadPixels(Texture2D& destination, int x, int y, int width, int height, int destX, int destY,
                std::string* error = nullptr);

// Draws `source` into `destination`, scaled to the destination's size. False when the source holds no image.
bool Blit(const Texture2D& source, RenderTexture& destination);

}  // namespace engine
