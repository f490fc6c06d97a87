/*
 * Looks up a path and returns null for an unlisted one or an entry without manifest.
 */
#include "stashel/load/HeldAsset.h"

namespace stashel {

HeldAsset FindHeldAsset(const Versions& versions, std::string_view path) {
    const ManifestAsset* asset = nullptr;
    if (!versions.TryGetAsset(path, asset) || !asset->manifest) return nullptr;
    return Hold(*asset);
}

}  // namespace stashel
