/*
 * Loads the bundles of an asset as one counted set: the first use fills `_bundles` and `_loading`
 * in the same order, and the last Release empties both. `_bundles` owns the references until then,
 * while `_loading` shrinks as loads complete. An empty `_loading` therefore means that the set is
 * done, not that it succeeded; CheckResult tells that.
 */
#include "stashel/load/Dependencies.h"

#include <algorithm>

#include "stashel/load/BundleRequest.h"

namespace stashel {

Dependencies* Dependencies::LoadAsync(const ManifestAsset& asset) {
    auto found = Loaded.find(asset.path);
    if (found == Loaded.end())
        found = Loaded.emplace(asset.path, std::make_unique<Dependencies>()).first;
    found->second->Use(asset);
    // The table holds the set through a unique_ptr, so this pointer stays valid when the table
    // grows.
    return found->second.get();
}

void Dependencies::Use(const ManifestAsset& asset) {
    if (_refCount == 0) {
        // 1. The entry of this user: the set that was last used may have been another manifest's.
        _asset = Hold(asset);
        // 2. The asset's bundle first, then its dependencies in order (the manifest keeps only valid indices).
        const std::vector<ManifestBundle>& list = asset.manifest->bundles;
        const ManifestBundle& main = list[static_cast<std::size_t>(asset.bundle)];
        _bundles.reserve(1 + main.deps.size());
        _loading.reserve(1 + main.deps.size());
        LoadBundle(main);
        // The main bundle was loaded first, so the front entry is the asset's own bundle.
        _bundleRequest = _bundles.front().get();
        for (std::int32_t index : main.deps) LoadBundle(list[static_cast<std::size_t>(index)]);
    }
    ++_refCount;
}

void Dependencies::LoadBundle(const ManifestBundle& bundle) {
    _bundles.push_back(BundleRequest::Load(bundle));
    _loading.push_back(_bundles.back().get());
}

void Dependencies::Update() {
    if (isDone()) return;
    std::erase_if(_loading, [](BundleRequest* request) { return request->isDone(); });
}

float Dependencies::progress() const {
    if (_bundles.empty()) return 1.0f;
    // With 4 bundles and 1 still loading this gives 3 / 4 = 0.75.
    return static_cast<float>(_bundles.size() - _loading.size()) / static_cast<float>(_bundles.size());
}

engine::AssetBundle* Dependencies::assetBundle() const {
    return _bundleRequest ? _bundleRequest->assetBundle() : nullptr;
}

bool Dependencies::CheckResult(Request& request) const {
    for (const auto& bundle : _bundles) {
        // Loads still running are passed over, so a true result is final only once the set is
        // done.
        if (bundle->result != Request::Result::Failed) continue;
        request.SetResult(Request::Result::Failed, bundle->error.value_or(""));
        return false;
    }
    return true;
}

void Dependencies::WaitForCompletion() {
    while (!_loading.empty()) {
        BundleRequest* first = _loading.front();
        first->WaitForCompletion();
        _loading.erase(_loading.begin());
    }
}

void Dependencies::Release() {
    if (_refCount <= 0 || --_refCount != 0) return;
    // Moved out first, so that the set is already empty and ready for a next user while the bundle
    // releases run.
    std::vector<std::shared_ptr<BundleRequest>> bundles = std::move(_bundles);
    _bundles.clear();
    _loading.clear();
    _bundleRequest = nullptr;
    _asset.reset();
    for (const auto& bundle : bundles) bundle->Release();
}

}  // namespace stashel
