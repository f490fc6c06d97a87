#pragma once
// The load of one resource bundle of the version set, shared by every asset, scene and preload that needs it and
// counted by them: it makes the bundle available as a loaded engine bundle, from the build-in folder, the download
// folder, a downloaded asset pack, or the content server first (BundleRequestHandler.h chooses, once). `AssetBundles`
// holds at most one loaded copy per bundle name, so a newer copy of a bundle replaces an older one, never the reverse:
// the newer copy is the current version set's, else the one asked for later. An older copy that finishes after a
// newer one loads beside it, unregistered, for the older set's loads. The request keeps the manifest of its entry
// alive until it is disposed, as a new version set may replace that manifest meanwhile. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/bundle/AssetBundle.h"
#include "engine/scene/Object.h"
#include "stashel/core/Runtime.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"
#include "stashel/versions/Manifest.h"

namespace stashel {

class BundleRequest;
class BundleRequestHandler;

struct BundleRequestState : LoadTable<BundleRequest> {
    // Loaded bundles by the bundle's name without hash.
    std::unordered_map<std::string, engine::Ref<engine::AssetBundle>> AssetBundles;
    // Beside it: the load that registered each of them (none for one added from outside), until it is unregistered.
    std::unordered_map<std::string, const BundleRequest*> registeredBy;
    std::uint64_t loadsMade = 0;
};

class BundleRequest : public LoadRequest {
    STASHEL_REQUEST(BundleRequest)
public:
    static inline BundleRequestState& state = Runtime::Area<BundleRequestState>();
    static inline auto& Loaded = state.Loaded;  // by the bundle's file name with hash
    static inline auto& Unused = state.Unused;
    static inline auto& AssetBundles = state.AssetBundles;

    BundleRequest();
    ~BundleRequest() override;

    // One counted reference of the live load of the bundle, or of a new one.
    static std::shared_ptr<BundleRequest> Load(const ManifestBundle& bundle);

    // The strategy of a request, by the first rule that holds: a bundle of a packed pack that is downloaded, a
    // build-in bundle (every bundle while offline), a downloaded bundle, else the content server.
    static std::unique_ptr<BundleRequestHandler> GetHandler(BundleRequest& request);
    // Where the bundle starts in its own file: with `encryption`, the build-in list's offset for the bundle (keyed
    // by its file name with hash, as the list is) or Assets::WriteOffset; otherwise 0.
    std::uint64_t GetDefaultOffset() const;
    // Loads the bundle file synchronously from `offset` and completes the request. A bundle that does not open
    // fails it with "assetBundle == null, " + the file name, and logs that line with the reader's reason; with
    // `deleteWhenBroken` (a downloaded copy of the bundle's own file) the file is deleted too, so that the next load
    // fetches it again.
    void LoadAssetBundle(const std::string& filename, std::uint64_t offset, bool deleteWhenBroken = false);

    // The registry of loaded bundles by name. Reloading unloads the registered copy, keeping the objects loaded from
    // it while its load is live; a copy whose load has left `Loaded` is being torn down, so its objects go with it.
    static void ReloadAssetBundle(const std::string& name);
    static void AddAssetBundle(const std::string& name, engine::AssetBundle* bundle);
    static void RemoveAssetBundle(const std::string& name);

    engine::AssetBundle* assetBundle() const { return assetBundle_.get(); }
    // The bundle's manifest entry; valid while the request is not disposed.
    HeldBundle info;
    std::unique_ptr<BundleRequestHandler> handler;

    void RecycleAsync() override;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnWaitForCompletion() override;
    void OnDispose() override;

private:
    // Whether this load is the one `Loaded` holds under its key.
    bool IsLive() const;
    // Whether the copy registered under the name is live and newer than this one.
    bool YieldsToRegistered(const std::string& name) const;

    engine::Ref<engine::AssetBundle> assetBundle_;
    std::uint64_t order_ = 0;  // when the load was made: later loads have larger numbers
};

}  // namespace stashel
