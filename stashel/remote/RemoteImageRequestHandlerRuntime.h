#pragma once
// The default strategy of a remote image load; main thread only. Its steps, one per scheduler pass:
//   remote, cached:      CheckResSize (a HEAD request only with NeedCheckResSize) -> LoadLocal -> Unzip -> done
//   remote, not cached:  Download (an in-memory image transfer of the downloader) -> done, or -> Unzip for a zip
//   local:               LoadLocal -> Unzip -> done
// A download is saved into the remote-file cache. A cached copy that does not decode is deleted and downloaded once;
// content that this load downloaded itself and that does not decode fails the load and leaves the cache. Failed
// transfers are retried up to Downloader::MaxRetryTimes. Images are decoded within the load's budget
// (RemoteImageBudget); an image beyond it, or an answer the transfer refused for its size, fails the load at once,
// with one line naming the address and the size: neither a retry nor another download would change it. A transfer
// that ends without its completion (Downloader::CancelAll delivers none) is noticed at the next pass and ends the
// load with the transfer's error. A synchronous finish keeps the transfer and the web requests moving inside the
// call and delivers the transfer's end itself, so it needs no later frame.
// Where a load begins and the check of a cached copy are shared with the remote-bytes strategy (RemoteCacheSteps).
// The avatar-part strategy derives from it.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/net/WebRequest.h"
#include "stashel/core/Runtime.h"
#include "stashel/remote/RemoteImageBudget.h"
#include "stashel/remote/RemoteImageRequestHandler.h"

namespace stashel {

class DownloadContentRequest;
class RemoteImageRequest;
class SaveCacheRequest;

class RemoteImageRequestHandlerRuntime : public RemoteImageRequestHandler {
public:
    enum class Step : int32_t { CheckResSize = 0, Download = 1, LoadLocal = 2, LoadBundle = 3, Unzip = 4 };

    struct Settings {
        bool NeedCheckResSize = false;
    };
    // When true, a cached copy is confirmed with a HEAD request (its Content-Length) before it is used. A setting
    // in the asset system's runtime.
    static inline bool& NeedCheckResSize = Runtime::Area<Settings>().NeedCheckResSize;

    explicit RemoteImageRequestHandlerRuntime(RemoteImageRequest& request) : _request(request) {}
    ~RemoteImageRequestHandlerRuntime() override;
    static std::unique_ptr<RemoteImageRequestHandler> CreateInstance(RemoteImageRequest& request);

    void OnStart() override;
    void Update() override;
    void Dispose() override;
    void WaitForCompletion() override;

protected:
    virtual void UpdateDownload();
    // A read of the content failed: a local address fails; a cached copy is deleted and downloaded once.
    virtual void OnLocalLoadFail(const std::string& msg);
    // The end of the transfer, from the downloader or from the synchronous finish.
    virtual void OnDownloadCompleted(DownloadContentRequest& transfer);
    virtual void UpdateUnzip();

    // A failed or cancelled transfer: retried while retries are left, else the load fails after the error line
    // `failLine` + address; an answer refused for its size is refused at once. False when the transfer succeeded
    // and the caller goes on.
    bool RetryOrFail(DownloadContentRequest& transfer, const std::string& failLine);
    // An image too large for the load: the error line "<type> refused <address>: <why>", the cached copy goes, and
    // the load fails with `why`.
    void Refuse(const std::string& why);
    // One image of `bytes` decoded into `texture` within the cap; an image beyond it refuses the load, which has
    // then ended when Refused comes back.
    RemoteImageBudget::Outcome DecodeOne(engine::Texture2D& texture, std::string_view bytes);
    // Drops the transfer and takes its bytes; the load fails with "bytes null" when there are none. Otherwise the
    // bytes are saved into the cache (still kept here) and true comes back.
    bool TakeDownload(DownloadContentRequest& transfer);
    void StartDownload();
    void Succeed();
    void Fail(std::string message);
    const std::string& address() const;

    Step _step = Step::CheckResSize;
    RemoteImageRequest& _request;
    std::unique_ptr<engine::WebRequest> www;      // GET of a local address or of the cached copy
    std::unique_ptr<engine::WebRequest> wwwHead;  // HEAD of a remote address
    std::shared_ptr<DownloadContentRequest> _downloadAsync;
    std::string _savePath;  // remote: the cache file; local: the absolute form of the address
    int32_t _retryTimes = 0;
    std::string bytes;  // content waiting to be decoded
    uint64_t localFileSize = 0;

private:
    void UpdateCheckResSize();
    void UpdateLoadLocal();
    // Runs the transfer to its end now and delivers that end here, so the downloader's later pass finds nothing
    // left to deliver.
    void FinishTransferNow();
    // The cached copy goes: at once, or, while the save of this load's download is still on its way, once that save
    // has been counted (so the total stays the folder's size).
    void DeleteCachedCopy();
    // Dispose's work, also run when the strategy goes.
    void LetGo();

    bool fetched_ = false;                         // this load started a download of its own
    std::shared_ptr<SaveCacheRequest> pendingSave_;  // the save of that download
};

}  // namespace stashel
