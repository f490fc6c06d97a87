#pragma once
// The bundles one asset path needs: the bundle that holds the asset, then the bundles that one depends on in
// manifest order, as counted bundle loads. One set per asset path, shared by the asset, scene and preload loads of
// that path and counted by them; the set stays for the run, its bundle loads come and go. A set that nobody uses
// takes the manifest entry of its next user, so a path loaded again after a new version set loads that set's
// bundles; while in use it keeps its entry's manifest alive. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stashel/core/Runtime.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/core/TextMap.h"
#include "stashel/versions/Manifest.h"

namespace engine {
class AssetBundle;
}

namespace stashel {

class BundleRequest;
class Dependencies;
class Request;

struct DependenciesState {
    // By asset path; looked up by the manifest's text of the path, so that a set in use is found without a copy.
    TextMap<std::unique_ptr<Dependencies>> Loaded;
};

class Dependencies {
public:
    static inline DependenciesState& state = Runtime::Area<DependenciesState>();
    static inline auto& Loaded = state.Loaded;


    // The set of the asset's path, made on first use, with one more use taken.
    static Dependencies* LoadAsync(const ManifestAsset& asset);

    // Forgets the bundle loads that are complete (the scheduler runs them).
    void Update();
    bool isDone() const { return _loading.empty(); }
    // The share of bundle loads that are complete.
    float progress() const;
    // The asset's own bundle, or null.
    engine::AssetBundle* assetBundle() const;
    // Fails `request` with the error of the first failed bundle load, in order; false then.
    bool CheckResult(Request& request) const;
    // Completes every bundle load within the call.
    void WaitForCompletion();
    // Gives one use back; the last one releases every bundle load once.
    void Release();

    int32_t refCount() const { return _refCount; }
    const std::vector<std::shared_ptr<BundleRequest>>& bundles() const { return _bundles; }

private:
    // Takes one use; the first use loads the bundles of `asset`.
    void Use(const ManifestAsset& asset);
    void LoadBundle(const ManifestBundle& bundle);

    std::vector<std::shared_ptr<BundleRequest>> _bundles;
    std::vector<BundleRequest*> _loading;  // owned through _bundles
    HeldAsset _asset;                         // the entry of its last user, while the set is used
    BundleRequest* _bundleRequest = nullptr;  // owned through _bundles
    int32_t _refCount = 0;
};

}  // namespace stashel
