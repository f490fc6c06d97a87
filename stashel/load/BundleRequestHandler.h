#pragma once
// The three ways a bundle load gets its bundle (BundleRequest::GetHandler chooses one when the load is made):
// - BundleRequestHandlerFile: reads a local file (build-in or downloaded) when the load starts;
// - BundleRequestHandlerAssetPack: makes sure its pack file is downloaded (AssetPackRequest), then reads the bundle
//   in place inside it at its location;
// - BundleRequestHandlerWebFile: downloads the bundle's file to the download folder, retrying a failed transfer up to
//   Downloader::MaxRetryTimes times, then reads it.
// Each serves one request for the request's life. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "stashel/load/RetriedTransfer.h"

namespace stashel {

class AssetPackRequest;
class BundleRequest;
struct AssetPack;

class BundleRequestHandler {
public:
    virtual ~BundleRequestHandler() = default;
    virtual void OnStart() = 0;
    virtual void Update() = 0;
    virtual void Dispose() = 0;
    // Completes the request (loaded or failed) within the call.
    virtual void WaitForCompletion() = 0;
};

class BundleRequestHandlerFile final : public BundleRequestHandler {
public:
    // `downloaded`: the file is the download folder's copy, deleted when it does not open.
    BundleRequestHandlerFile(BundleRequest& request, std::string path, bool downloaded)
        : request(request), path(std::move(path)), downloaded_(downloaded) {}

    void OnStart() override;
    void Update() override {}
    void Dispose() override {}
    void WaitForCompletion() override {}

    BundleRequest& request;
    std::string path;  // empty: the bundle's name was refused as a path

private:
    bool downloaded_;
};

class BundleRequestHandlerAssetPack final : public BundleRequestHandler {
public:
    BundleRequestHandlerAssetPack(BundleRequest& request, const AssetPack& pack) : request(request), pack(pack) {}

    void OnStart() override;
    void Update() override;
    // The pack request keeps the reference taken at the start: a pack, once requested, stays for the process.
    void Dispose() override {}
    void WaitForCompletion() override;

    BundleRequest& request;
    const AssetPack& pack;
    std::shared_ptr<AssetPackRequest> _packRequest;
};

class BundleRequestHandlerWebFile final : public BundleRequestHandler {
public:
    explicit BundleRequestHandlerWebFile(BundleRequest& request) : request(request) {}

    void OnStart() override;
    void Update() override;
    void Dispose() override { _downloadAsync.Drop(); }
    void WaitForCompletion() override;

    BundleRequest& request;
    // The transfer and its retries. It is held until its outcome is read, so the downloader never hands it to
    // another file meanwhile.
    RetriedTransfer _downloadAsync;
    std::string _savePath;

private:
    void Loaded(RetriedTransfer::Outcome outcome);
};

}  // namespace stashel
