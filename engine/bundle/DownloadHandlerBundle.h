#pragma once
// Receives a resource bundle: into a bundle cache under a name and a content hash (BundleCache.h), or, without a
// cache or a hash, into memory, bounded as DownloadHandlerBuffer bounds a body (an answer larger than allowed ends
// the request as an error, `tooLarge`). The body goes to a file beside the cache entry, written off the main thread
// (FileSink), and takes the entry's place only when the main thread first reads assetBundle, which also opens the
// bundle; a body that does not arrive whole, or does not open as a bundle, never becomes an entry.
// Threads: the receiver callbacks (ReceiveResponse, ReceiveData, Complete, Abort, Pending, Busy) may run on the web
// request's network thread; they touch only this receiver and its file. The constructor and assetBundle are main
// thread only, and assetBundle is read once the request is done (the request's completion orders the two).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/bundle/BundleCache.h"
#include "engine/net/DownloadHandler.h"
#include "engine/scene/Object.h"

namespace engine {

class AssetBundle;

class DownloadHandlerBundle final : public DownloadHandler {
public:
    // Into `cache` under `name` and `hash`; into memory when `cache` is null or `hash` is nothing. A name that
    // cannot be a cache entry makes the request fail.
    DownloadHandlerBundle(const BundleCache* cache, std::string name, std::optional<Hash128> hash);
    ~DownloadHandlerBundle() override;
    DownloadHandlerBundle(const DownloadHandlerBundle&) = delete;
    DownloadHandlerBundle& operator=(const DownloadHandlerBundle&) = delete;

    // The name a bundle from this address is cached under: the last segment of its path, without query or fragment.
    static std::string NameFromUrl(std::string_view url);

    bool ReceiveResponse(long status, const HttpHeaders& headers) override;
    bool ReceiveData(const char* data, size_t size) override;
    bool Complete() override;
    void Abort() override;
    bool Pending() override;
    bool Busy() const override;

    // The received bundle, opened on the first read and the same one after; null when nothing whole was received,
    // the request is not done yet, or the bundle does not load (then `bundleError` says why).
    AssetBundle* assetBundle();
    const std::string& bundleError() const { return bundleError_; }
    // The cache entry's file; nothing when the body is kept in memory.
    const std::optional<std::filesystem::path>& entryPath() const { return entryPath_; }

private:
    AssetBundle* OpenCached();
    bool Take(bool ok);  // copies the file receiver's error

    std::optional<std::filesystem::path> entryPath_;
    std::filesystem::path partPath_;
    std::unique_ptr<DownloadHandlerFile> file_;      // cache mode
    std::unique_ptr<DownloadHandlerBuffer> memory_;  // memory mode
    bool success_ = false;                       // a 2xx answer
    bool complete_ = false;                      // the body is whole
    // Main thread.
    bool opened_ = false;
    Ref<AssetBundle> bundle_;
    std::string bundleError_;
};

}  // namespace engine
