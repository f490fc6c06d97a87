#include "stashel/load/HeldAsset.h"

namespace stashel {

HeldAsset FindHeldAsset(const Versions& versions, std::string_view path) {
    for (const auto& version : versions.data) {
        const ManifestAsset* asset = nullptr;
        if (version->manifest && version->manifest->TryGetAsset(path, asset))
            return HeldAsset(version->manifest, asset);  // shares the manifest's ownership
    }
    return nullptr;
}

}  // namespace stashel
