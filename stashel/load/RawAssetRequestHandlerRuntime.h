#pragma once
// The default strategy of a raw-file load (main thread only). When the request starts it takes the first usable
// local file:
//   1. in the editor only, the asset's own path as a file under the working folder (a plain relative path: never an
//      absolute one or one that climbs out with "..", since the manifest may come from a server);
//   2. the build-in copy of the asset's bundle file in the packed content, when its length is the bundle's size;
//   3. the downloaded copy in the download folder, when its length is the bundle's size and it is not another
//      version's bytes under the same name (the record of plain-named files says, see Assets::TrustsLength);
//   4. otherwise it downloads the file into the download folder, from the packed content when the build-in list
//      has it, else from the content server, and follows the transfer until it ends.
// A copy of the right length counts as complete: no hash is compared before use (but for a downloaded file that the
// record of plain-named files does not know, hashed once); the downloader verifies what it fetches. The transfer's
// error text alone decides the outcome, so a transfer that ended with a note fails the load with it.
#include <memory>

#include "stashel/download/DownloadContentRequest.h"
#include "stashel/load/RawAssetRequestHandler.h"

namespace stashel {

class RawAssetRequest;
struct ManifestBundle;

class RawAssetRequestHandlerRuntime final : public RawAssetRequestHandler {
public:
    explicit RawAssetRequestHandlerRuntime(RawAssetRequest& served) : request(served) {}
    static std::unique_ptr<RawAssetRequestHandler> CreateInstance(RawAssetRequest& request);

    void OnStart() override;
    void Update() override;

    RawAssetRequest& request;
    // The downloader's transfer, once one was started.
    std::shared_ptr<DownloadContentRequest> _downloadContent;

private:
    // Completes the request with `file` as its result when that file is there with `size` bytes.
    bool UseCopy(const std::optional<std::string>& file, std::uint64_t size);
    // The same for the downloaded copy of the bundle's file, which must also be the listed version of it.
    bool UseDownloadedCopy(const ManifestBundle& bundle, const std::optional<std::string>& file);
};

}  // namespace stashel
