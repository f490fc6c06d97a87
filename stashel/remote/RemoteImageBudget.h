#pragma once
// How much image one remote load may decode from content that comes from outside: every image within a cap on its
// side (a device's largest texture unless the load type says otherwise), and all images of the load together within
// as many pixels as one image of that cap holds, since an archive of a few hundred kilobytes can hold images that
// decode to gigabytes. Each image's size is read from its header before anything of it is decoded.
// Main thread only (a budget belongs to one load's pass).
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/image/Texture2D.h"

namespace stashel {

class RemoteImageBudget {
public:
    enum class Outcome { Decoded, NotDecoded, Refused };

    explicit RemoteImageBudget(int maxSide);

    // Decodes `bytes` into `texture` when the image fits what is left (the texture is unchanged otherwise).
    // NotDecoded: the bytes are no image the decoder reads. Refused: the image is too large, with the reason, which
    // names its size, in `why`. An image that fits counts against the budget whether it then decodes or not.
    // `keptPixels`: the pixels of the texture the caller keeps for the image whatever it holds (an archive's entry
    // becomes one of a fixed size, a blank one when it does not decode); the larger of the two counts, so that
    // many tiny entries cannot make textures beyond the budget.
    Outcome Decode(engine::Texture2D& texture, std::string_view bytes, std::string* why, std::uint64_t keptPixels = 0);

private:
    int maxSide_;
    std::uint64_t pixelsLeft_;
};

}  // namespace stashel
