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
#include <unordered_map>
#include <vector>

#include "engine/scene/Component.h"
#include "stashel/core/Runtime.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/SharedPool.h"

namespace stashel {

class DownloadContentRequestBatch;
class DownloadContentRequestHandler;

// The downloader's settings, lists and pools, the download entries (DownloadContent.h) and the batches
// (DownloadContentRequestBatch.h), in the asset system's runtime.
struct DownloaderState {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::Downloader;
    using HandlerFactory = std::function<std::unique_ptr<DownloadContentRequestHandler>(DownloadContentRequest&)>;
    uint8_t MaxRequests = 5;  // transfers running at once; 0: no limit
    uint8_t MaxRetryTimes = 2;
    bool SimulationMode = false;
    bool Paused = false;
    bool Resumable = true;
    HandlerFactory CreateHandler;  // set when the component starts
    // Log-in of the worker-thread FTP transfers; anonymous while `Username` is empty.
    std::string Username, Password;

    std::deque<std::shared_ptr<DownloadContentRequest>> Queue;   // waiting to start
    std::vector<std::shared_ptr<DownloadContentRequest>> Progressing;  // started, in start order
    SharedPool<DownloadContentRequest> Unused;
    // The latest file transfer made for each content, so that a long queue is not searched for it.
    std::unordered_map<const DownloadContent*, std::weak_ptr<DownloadContentRequest>> latest;
    // Every file to download, by exact address; entries stay for the rest of the run.
    std::unordered_map<std::string, std::shared_ptr<DownloadContent>> Contents;

    std::vector<std::shared_ptr<DownloadContentRequestBatch>> batchesProgressing;  // in the order they were sent
    SharedPool<DownloadContentRequestBatch> batchesUnused;

    // Cancels every batch and transfer where it stands (their workers stop); no completion runs. The first step of
    // Runtime::Reset.
    void Stop();
};

enum class RequestType : int32_t {
    VantorWebRequest = 0,  // transfers through the engine's web request
    HttpWebRequest = 1,    // transfers through the HTTP and FTP client on a worker thread
};

class Downloader : public engine::Component {
    ENGINE_COMPONENT(Downloader)
public:
    using Transfer = std::shared_ptr<DownloadContentRequest>;
    using HandlerFactory = DownloaderState::HandlerFactory;

    // Settings of the component, copied to the statics when it wakes and when it starts.
    uint8_t maxRequests = 10;
    uint8_t maxRetryTimes = 2;
    bool simulationMode = false;
    bool resumable = true;
    RequestType requestType = RequestType::VantorWebRequest;

    // Settings and lists live in the asset system's runtime.
    static DownloaderState& State();  // its part of the runtime
    static inline uint8_t& MaxRequests = State().MaxRequests;  // transfers at once; 0: no limit
    static inline uint8_t& MaxRetryTimes = State().MaxRetryTimes;
    static inline bool& SimulationMode = State().SimulationMode;
    static inline bool& Paused = State().Paused;
    static inline bool& Resumable = State().Resumable;
    // Makes the strategy of a plain transfer; set when the component starts, replaceable by the game code. Until
    // then the engine's web request serves.
    static inline HandlerFactory& CreateHandler = State().CreateHandler;

    static std::deque<Transfer>& Queue() { return State().Queue; }
    static std::vector<Transfer>& Progressing() { return State().Progressing; }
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
