#pragma once
// A manifest entry that keeps its manifest alive. Entries point into their manifest's storage, and a new version set
// may replace the manifest while a load of one of its assets still runs; a load holds its entry through this handle
// so that the entry stays readable until the load is disposed. Main thread only.
#include <memory>
#include <string_view>

#include "stashel/versions/Manifest.h"
#include "stashel/versions/Versions.h"

namespace stashel {

using HeldAsset = std::shared_ptr<const ManifestAsset>;

// The entry of `path` (full path or short name) in the first manifest of the set that lists it; none when no
// manifest does: Versions::TryGetAsset, with the owner of the manifest attached.
HeldAsset FindHeldAsset(const Versions& versions, std::string_view path);

}  // namespace stashel
