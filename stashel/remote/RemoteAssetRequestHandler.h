#pragma once
// The default strategy of a remote bytes load, the steps of the remote-image strategy without decoding:
//   remote, cached:      CheckResSize (a HEAD request only with NeedCheckResSize) -> LoadLocal -> done
//   remote, not cached:  Download (the load's own web GET, retried up to Downloader::MaxRetryTimes, but for a body
//                        refused for its size, which a retry would not change) -> done
//   local:               LoadLocal -> done
// A fetched body is saved into the remote-file cache. A cached copy that cannot be read is deleted and fetched
// once. A synchronous finish waits on the web requests inside the call. Where a load begins and the check of a
// cached copy are the remote-image strategy's own (RemoteCacheSteps). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/net/WebRequest.h"
#include "stashel/core/Runtime.h"

namespace stashel {

class RemoteAssetRequest;

class RemoteAssetRequestHandler {
public:
    enum class Step : int32_t { CheckResSize = 0, Download = 1, LoadLocal = 2 };

    struct Settings {
        bool NeedCheckResSize = false;
    };
    // Confirm a cached copy with a HEAD request first. A setting in the asset system's runtime.
    static inline bool& NeedCheckResSize = Runtime::Area<Settings>().NeedCheckResSize;

    explicit RemoteAssetRequestHandler(RemoteAssetRequest& request) : _request(request) {}
    virtual ~RemoteAssetRequestHandler();
    static std::unique_ptr<RemoteAssetRequestHandler> CreateInstance(RemoteAssetRequest& request);

    void OnStart();
    void Update();
    void WaitForCompletion();
    // Lets go of the three web requests. Idempotent.
    void Dispose();

protected:
    virtual void OnLocalLoadFail(const std::string& msg);

    RemoteAssetRequest& _request;
    Step _step = Step::CheckResSize;
    std::unique_ptr<engine::WebRequest> LocalContentWebRequest;
    std::unique_ptr<engine::WebRequest> HeadWebRequest;
    std::unique_ptr<engine::WebRequest> RemoteContentWebRequest;
    std::string _savePath;
    int32_t _retryTimes = 0;
    uint64_t localFileSize = 0;

private:
    void StartDownload();
    void UpdateCheckResSize();
    void UpdateDownload();
    void UpdateLoadLocal();
    void Succeed(std::string content);
    void Fail(std::string message);

    bool fetched_ = false;  // this load fetched the content itself
};

}  // namespace stashel
