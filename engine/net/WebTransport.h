#pragma once
// The player's network thread: it runs every web request (libcurl's multi interface for http and https, chunked
// reads for local files), hands each body to the request's receiver on that thread, and publishes each request's
// state for the main thread to read. A request sent during a frame goes on the wire at once; no frame ever waits on
// the network, and the main thread never copies a body. Internal to engine/: WebRequest is its interface.
//
// Threads: Send, Abort and WaitForActivity are called on the main thread, and a receiver that finishes on a
// background writer wakes the transport from there (Wake); everything else of the transport runs on its own thread.
// Request states are shared between the threads under the rules written at WebRequest::State.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/Curl.h"
#include "engine/net/PackageFiles.h"
#include "engine/net/WebRequest.h"
#include "engine/Player.h"

namespace engine {

using NetClock = std::chrono::steady_clock;

struct WebRequest::State {
    // Set on the main thread before the request is sent; only read afterwards, by the network thread.
    std::string url, method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::unique_ptr<DownloadHandler> handler = std::make_unique<DownloadHandlerBuffer>();
    std::unique_ptr<CertificateHandler> certificate;
    int timeoutSeconds = 0;
    std::string caFile;
    NetClock::duration stallTimeout{};

    // The main thread's own view.
    bool sent = false;
    long sentFrame = 0;        // the frame in which it was sent
    bool abortedHere = false;  // Abort or destruction: the request counts as done at once

    // Network thread only.
    curl::Easy easy;
    curl::List list;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl::StallWatch stall;
    std::string statusLine;
    bool responseDelivered = false;
    bool receiverPaused = false;  // the receiver is busy: the transfer waits until it takes data again
    bool finishing = false;       // the transfer ended; the receiver still finishes in the background
    WebRequestResult failure = WebRequestResult::InProgress;  // found inside a callback, reported at the end
    std::string failureText;
    WebRequestResult endResult = WebRequestResult::InProgress;
    std::string endText;
    bool local = false;
    std::string localPath;
    int fd = -1;
    // A file inside the application's package: its address, read whole into `packed` when the read begins.
    std::optional<PackageAddress> package;
    std::optional<std::string> packed;
    size_t packedAt = 0;  // bytes of `packed` delivered

    // Published for the main thread. `done` is stored last, with release: once it reads true, `result`, `error`,
    // the receiver and everything above are final. The response head is written once, before `headersReady`.
    std::atomic<bool> done{false};
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    std::atomic<bool> headersReady{false};
    long responseCode = 0;
    HttpHeaders responseHeaders;
    std::atomic<uint64_t> received{0};
    std::atomic<int64_t> length{-1};  // the announced body length; -1 while unknown
    std::atomic<bool> abortRequested{false};

    ~State();
};

class WebTransport final : public NetworkThread {
public:
    WebTransport();
    ~WebTransport() override;  // stops every request still running and joins the thread
    WebTransport(const WebTransport&) = delete;
    WebTransport& operator=(const WebTransport&) = delete;

    void Send(std::shared_ptr<WebRequest::State> request);
    // The request stops; its receiver keeps what arrived (a file receiver writes it out).
    void Abort(std::shared_ptr<WebRequest::State> request);
    // Blocks the calling (main) thread until some request has moved on, or `seconds` have passed.
    void WaitForActivity(double seconds) override;

private:
    void Run();
    void TakeCommands();
    void Start(const std::shared_ptr<WebRequest::State>& request);
    void ReadLocal(WebRequest::State& s);
    void Collect();
    void Sweep(NetClock::time_point now);
    // The transfer has ended: the receiver is told, then the request is done once the receiver has finished.
    void End(WebRequest::State& s, WebRequestResult result, std::string text);
    void Settle(WebRequest::State& s);
    void Publish(WebRequest::State& s);
    void Remove(WebRequest::State& s);
    void SetUpRemote(WebRequest::State& s);
    int PollMilliseconds(NetClock::time_point now) const;
    bool CurlIsDue() const;  // one of curl's timers has run out
    void Wake();              // from any thread: the network thread makes a pass soon

    // Guarded by mutex_.
    std::mutex mutex_;
    std::vector<std::shared_ptr<WebRequest::State>> incoming_, aborts_;
    bool stopping_ = false;

    std::atomic<bool> wakePending_{false};  // a wake was sent and not yet taken (Wake)

    // Network thread only.
    curl::Multi multi_;
    std::vector<std::shared_ptr<WebRequest::State>> running_;
    std::vector<curl::Easy> spareEasies_;  // handles of ended transfers, set up again for the next ones

    // Activity for blocking waits: a counter under activityMutex_, and how many wait (atomic).
    std::mutex activityMutex_;
    std::condition_variable activity_;
    uint64_t activityCount_ = 0;
    std::atomic<int> waiters_{0};

    std::thread thread_;
};

}  // namespace engine
