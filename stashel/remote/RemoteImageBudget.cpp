/*
 * Keeps a running count of the pixels one load may still decode and charges each image to it
 * before decoding. A budget object must therefore be shared by all images that are to be limited
 * together.
 */
#include "stashel/remote/RemoteImageBudget.h"

#include <algorithm>

namespace stashel {

// The sides are widened before multiplying, so the product does not overflow int. A maxSide of
// 4096 gives 16,777,216 pixels: one image of 4096x4096, or four of 2048x2048.
RemoteImageBudget::RemoteImageBudget(int maxSide)
    : maxSide_(maxSide), pixelsLeft_(static_cast<std::uint64_t>(maxSide) * static_cast<std::uint64_t>(maxSide)) {}

// 1. The header's size, or NotDecoded.
// 2. The cap on a side, then the pixels left to the load: Refused with the size.
// 3. Count the pixels, then decode.
RemoteImageBudget::Outcome RemoteImageBudget::Decode(engine::Texture2D& texture, std::string_view bytes,
                                                     std::string* why, std::uint64_t keptPixels) {
    auto budget = [this] {
        return std::to_string(static_cast<std::uint64_t>(maxSide_) * static_cast<std::uint64_t>(maxSide_));
    };
    int width = 0, height = 0;
    if (!engine::Texture2D::ReadImageSize(bytes, width, height, why)) {
        // With the default keptPixels of 0 this test holds and nothing is charged.
        if (keptPixels <= pixelsLeft_) {
            pixelsLeft_ -= keptPixels;
            return Outcome::NotDecoded;
        }
        if (why) *why = "its texture passes the " + budget() + " pixels that one load may make";
        return Outcome::Refused;
    }
    if (auto refusal = engine::Texture2D::SizeRefusal(width, height, maxSide_)) {
        if (why) *why = std::move(*refusal);
        return Outcome::Refused;
    }
    // A 10x10 image with keptPixels of 10,000 is charged 10,000, not 100.
    const std::uint64_t pixels =
        std::max(static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height), keptPixels);
    if (pixels > pixelsLeft_) {
        if (why)
            *why = "image of " + std::to_string(width) + "x" + std::to_string(height) + " passes the " + budget() +
                   " pixels that one load may decode";
        return Outcome::Refused;
    }
    // Cannot wrap below zero, as larger counts were refused above.
    pixelsLeft_ -= pixels;
    return texture.LoadImage(bytes, why) ? Outcome::Decoded : Outcome::NotDecoded;
}

}  // namespace stashel
