#pragma once
// Fetches a bundle into the engine's bundle cache through the engine's web request: the length request's "ETag"
// gives the bundle's 128-bit content hash, the body is stored in the cache at the given folder under the bundle's
// name and that hash, and the transfer's `assetBundle` is the loaded bundle. A bundle that the cache holds already
// is loaded from there without a body request. Without a folder, or without a hash (no length request when downloads
// are not resumable, or no "ETag"), the bundle is received into memory and not cached. Main thread only.
#include <optional>
#include <string>

#include "engine/bundle/BundleCache.h"
#include "stashel/download/DownloadObjectRequestHandlerVTWR.h"

namespace stashel {

class DownloadAssetBundleRequestHandlerVTWR : public DownloadObjectRequestHandlerVTWR {
public:
    DownloadAssetBundleRequestHandlerVTWR(DownloadContentRequest& request, std::string cacheFolder)
        : DownloadObjectRequestHandlerVTWR(request), _cacheFolder(std::move(cacheFolder)) {}

    void OnStart() override;
    bool Update() override;
    void OnPause(bool paused) override;

    std::string _assetBundleHash;  // the "ETag" of the length response
    std::string _cacheFolder;      // empty: no caching

protected:
    void GetContentRequest(std::optional<uint64_t> serverLength) override;
    void VerifyReceived(engine::DownloadHandler* received) override;

private:
    // The length request when resumable, else the body request at once; no simulated copy.
    void Begin();
    // The cache to store into, registered when needed; null for no caching (or a folder that cannot be made).
    const engine::BundleCache* Cache(std::string* error);
};

}  // namespace stashel
