#pragma once
// A manifest entry (an asset, a bundle or an asset pack) that keeps its manifest alive: the one handle through which
// every load holds its entry. Entries point into their manifest's storage, and a new version set may replace the
// manifest while a load of one of its entries still runs; a load holds its entry through this handle so that the
// entry stays readable until the load is disposed. Main thread only.
#include <memory>
#include <string_view>
#include <utility>

#include "stashel/versions/Manifest.h"
#include "stashel/versions/Versions.h"

namespace stashel {

template <class Entry>
using Held = std::shared_ptr<const Entry>;
using HeldAsset = Held<ManifestAsset>;
using HeldBundle = Held<ManifestBundle>;
using HeldPack = Held<AssetPack>;

// The entry, sharing the ownership of its manifest. A manifest that no shared pointer owns gives a handle that only
// points at the entry.
template <class Entry>
Held<Entry> Hold(const Entry& entry) {
    std::shared_ptr<const Manifest> owner = entry.manifest ? entry.manifest->weak_from_this().lock() : nullptr;
    return Held<Entry>(std::move(owner), &entry);
}

// The entry of `path` (full path or short name) in the first manifest of the set that lists it; none when no
// manifest does: Versions::TryGetAsset, held.
HeldAsset FindHeldAsset(const Versions& versions, std::string_view path);

}  // namespace stashel
