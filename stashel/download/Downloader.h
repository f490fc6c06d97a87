#pragma once
// The downloader: a per-frame component of the first scene and the static operations and settings behind it. It
// keeps the queue of waiting transfers, the list of running ones and a pool of transfer objects; every frame it
// starts waiting transfers up to its limit, advances the running ones, completes the finished ones and then
// advances the batches. It never retries a failed transfer by itself. Main thread only.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "stashel/core/Runtime.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequest.h"

namespace stashel {

enum class RequestType : int32_t {
    VantorWebRequest = 0,  // transfers through the engine's web request
    HttpWebRequest = 1,    // transfers through the HTTP and FTP client on a worker thread
};

class Downloader : public engine::Component {
    ENGINE_COMPONENT(Downloader)
public:
    using Transfer = std::shared_ptr<DownloadContentRequest>;
    using HandlerFactory = Runtime::DownloaderState::HandlerFactory;

    // Settings of the component, copied to the statics when it wakes and when it starts.
    uint8_t maxRequests = 10;
    uint8_t maxRetryTimes = 2;
    bool simulationMode = false;
    bool resumable = true;
    RequestType requestType = RequestType::VantorWebRequest;

    // Settings and lists live in the asset system's runtime.
    static inline uint8_t& MaxRequests = Runtime::Get().downloader.MaxRequests;  // transfers at once; 0: no limit
    static inline uint8_t& MaxRetryTimes = Runtime::Get().downloader.MaxRetryTimes;
    static inline bool& SimulationMode = Runtime::Get().downloader.SimulationMode;
    static inline bool& Paused = Runtime::Get().downloader.Paused;
    static inline bool& Resumable = Runtime::Get().downloader.Resumable;
    // Makes the strategy of a plain transfer; set when the component starts, replaceable by the game code. Until
    // then the engine's web request serves.
    static inline HandlerFactory& CreateHandler = Runtime::Get().downloader.CreateHandler;

    static std::deque<Transfer>& Queue() { return Runtime::Get().downloader.Queue; }
    static std::vector<Transfer>& Progressing() { return Runtime::Get().downloader.Progressing; }
    // Pooled transfer objects.
    static size_t UnusedCount();

    // A transfer of the content, queued. A file transfer of the same content that waits or runs already is
    // returned instead, so that one file never has two writers.
    static Transfer DownloadAsync(const std::shared_ptr<DownloadContent>& content);
    static Transfer Get(const std::shared_ptr<DownloadContent>& content);
    static Transfer DownloadImageAsync(const std::shared_ptr<DownloadContent>& content);
    // A transfer of a bundle into the bundle cache at `cacheFolder` (made and registered when needed), keyed by
    // the hash of the server's "ETag"; with an empty folder the bundle is received without caching. For the game
    // code: the loaded bundle is the transfer's `assetBundle`.
    static Transfer DownloadAssetBundleAsync(const std::shared_ptr<DownloadContent>& content,
                                             const std::string& cacheFolder);
    static void Pause();
    static void UnPause();
    static void CancelAll();
    static bool IsDownloading();
    static void UpdateAll();
    static void Complete(const Transfer& transfer);

    // Appends the transfer to the queue unless it is queued already.
    static void Enqueue(const Transfer& transfer);

    const engine::FieldTable* Fields() const override;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static Transfer NewTransfer(const std::shared_ptr<DownloadContent>& content);
};

}  // namespace stashel
