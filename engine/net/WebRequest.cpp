/*
 * Gives the main thread its handle on a request whose work happens on the network thread. Setters
 * fill the shared State until SendWebRequest marks it sent, works out whether the address is
 * local, and queues it on the player's WebTransport. From then on the network thread writes the
 * outcome and publishes it through two flags: `headersReady` covers the response code and headers,
 * `done` covers the result and error. The getters load the matching flag with acquire before they
 * touch those fields. `abortedHere` overrides the outcome at once, without waiting for the network
 * thread.
 */
#include "engine/net/WebRequest.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/net/NetworkSettings.h"
#include "engine/net/PackageFiles.h"
#include "engine/Player.h"
#include "engine/Time.h"
#include "engine/net/WebTransport.h"

namespace engine {

std::string_view WebRequestResultName(WebRequestResult result) {
    switch (result) {
        case WebRequestResult::InProgress: return "InProgress";
        case WebRequestResult::Success: return "Success";
        case WebRequestResult::ConnectionError: return "ConnectionError";
        case WebRequestResult::ProtocolError: return "ProtocolError";
        case WebRequestResult::DataProcessingError: return "DataProcessingError";
    }
    return "InProgress";
}

namespace {

// The running player's network thread; the first request makes it.
std::shared_ptr<WebTransport> Network() {
    // A reference, so that the transport made below is stored in the player itself. The cast is
    // unchecked: whatever fills this slot must be a WebTransport.
    std::shared_ptr<NetworkThread>& slot = Player::Current().network();
    if (!slot) slot = std::make_shared<WebTransport>();
    return std::static_pointer_cast<WebTransport>(slot);
}

// The local file that an address names: a file:// address or a plain path (no scheme).
std::optional<std::string> LocalPath(const std::string& url) {
    if (url.starts_with("file://")) {
        std::string rest = url.substr(7);
        if (rest.starts_with("localhost/")) rest = rest.substr(9);
        if (!rest.starts_with("/")) return std::nullopt;
        int length = 0;
        char* decoded = curl_easy_unescape(nullptr, rest.c_str(), static_cast<int>(rest.size()), &length);
        if (!decoded) return std::nullopt;
        std::string path(decoded, static_cast<size_t>(length));
        curl_free(decoded);
        // The path is later opened as a C string, which a NUL would cut short.
        if (path.find('\0') != std::string::npos) return std::nullopt;
        return path;
    }
    if (url.find("://") != std::string::npos || url.empty()) return std::nullopt;
    // A plain path is taken literally, with no percent-decoding.
    return url;
}

// The getters return references, so these fallback values must outlive the calls.
const std::string kAborted = "Request aborted";
const std::string kNone;
const HttpHeaders kNoHeaders;

}  // namespace

WebRequest::WebRequest(std::string url, std::string method) : state_(std::make_shared<State>()) {
    state_->url = std::move(url);
    state_->method = std::move(method);
}

WebRequest::~WebRequest() {
    // The network thread may still hold the State, so ending this handle only asks for the stop;
    // the shared pointer keeps the State alive until both sides let go.
    if (state_->sent && !isDone()) Abort();
}

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    return std::make_unique<WebRequest>(std::move(url), "GET");
}
std::unique_ptr<WebRequest> WebRequest::Head(std::string url) {
    return std::make_unique<WebRequest>(std::move(url), "HEAD");
}

const std::string& WebRequest::url() const { return state_->url; }
const std::string& WebRequest::method() const { return state_->method; }

bool WebRequest::SetRequestHeader(const std::string& name, const std::string& value) {
    if (state_->sent || !IsValidRequestHeader(name, value)) return false;
    CaseInsensitiveLess less;
    for (auto& header : state_->headers) {
        // Names are equal when neither sorts before the other, so "Accept" replaces the value of
        // "ACCEPT" and keeps its place and spelling.
        if (!less(header.first, name) && !less(name, header.first)) {
            header.second = value;
            return true;
        }
    }
    state_->headers.emplace_back(name, value);
    return true;
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
    CaseInsensitiveLess less;
    for (auto& header : state_->headers)
        if (!less(header.first, name) && !less(name, header.first)) return header.second;
    return std::nullopt;
}

void WebRequest::SetDownloadHandler(std::unique_ptr<DownloadHandler> handler) {
    if (state_->sent) return;
    // Null becomes a memory buffer because the network thread uses the handler without a null
    // check.
    state_->handler = handler ? std::move(handler) : std::make_unique<DownloadHandlerBuffer>();
}

DownloadHandler* WebRequest::downloadHandler() const { return state_->handler.get(); }

void WebRequest::SetCertificateHandler(std::unique_ptr<CertificateHandler> handler) {
    if (!state_->sent) state_->certificate = std::move(handler);
}

void WebRequest::SendWebRequest() {
    State& s = *state_;
    if (s.sent) return;
    s.sent = true;
    s.sentFrame = Time::frameCount();
    // A request aborted before it was sent still counts as sent in this frame, but never reaches
    // the network thread.
    if (s.abortedHere) return;
    // The settings in force now are the request's for its whole run.
    s.timeoutSeconds = timeout;
    s.caFile = NetworkSettings::caFile;
    s.stallTimeout =
        std::chrono::duration_cast<NetClock::duration>(std::chrono::duration<double>(NetworkSettings::stallTimeoutSeconds));
    if (IsPackageAddress(s.url)) {
        // A package address names a file inside the application; one that is malformed or leaves the package
        // fails as an unreadable file when its read begins.
        s.local = true;
        // If parsing fails, `localPath` keeps the jar address and `package` stays empty; ReadLocal
        // takes that pair as its cue to parse again and report the reason.
        s.localPath = s.url;
        std::error_code ec;
        if (auto address = ParsePackageAddress(s.url)) {
            // An entry of a folder is then read in chunks like any local file, while an archive
            // entry is unpacked into memory whole.
            if (std::filesystem::is_directory(address->package, ec))
                s.localPath = (address->package / address->entry).string();  // a package that is a folder
            else
                s.package = std::move(address);
        }
    } else if (auto path = LocalPath(s.url)) {
        s.local = true;
        s.localPath = *path;
    }
    // Everything the network thread reads must be set by now, since it may start on the State as
    // soon as Send queues it.
    auto network = Network();
    transport_ = network;
    network->Send(state_);
}

void WebRequest::Abort() {
    State& s = *state_;
    if (isDone()) return;
    // From here on the getters report the abort. A request that was already done returned above
    // and keeps its result.
    s.abortedHere = true;
    if (auto network = transport_.lock()) network->Abort(state_);
}

void WebRequest::Dispose() { Abort(); }

// True means keep waiting: a request sent and finished in frame 10 still returns true in frame 10
// and lets the routine go on in frame 11.
bool WebRequest::MoveNext() { return !isDone() || (state_->sent && Time::frameCount() == state_->sentFrame); }

bool WebRequest::isDone() const { return state_->abortedHere || state_->done.load(std::memory_order_acquire); }

WebRequestResult WebRequest::result() const {
    if (state_->abortedHere) return WebRequestResult::ConnectionError;
    // The acquire pairs with the release store in Publish, so `result` is complete once `done`
    // reads true.
    return state_->done.load(std::memory_order_acquire) ? state_->result : WebRequestResult::InProgress;
}

const std::string& WebRequest::error() const {
    if (state_->abortedHere) return kAborted;
    return state_->done.load(std::memory_order_acquire) ? state_->error : kNone;
}

long WebRequest::responseCode() const {
    return state_->headersReady.load(std::memory_order_acquire) ? state_->responseCode : 0;
}

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    const HttpHeaders& headers = GetResponseHeaders();
    // The comparator is transparent, so the lookup takes the string_view without building a
    // string.
    auto it = headers.find(name);
    if (it == headers.end()) return std::nullopt;
    return it->second;
}

const HttpHeaders& WebRequest::GetResponseHeaders() const {
    return state_->headersReady.load(std::memory_order_acquire) ? state_->responseHeaders : kNoHeaders;
}

// Relaxed is enough for a bare counter that guards no other data.
uint64_t WebRequest::downloadedBytes() const { return state_->received.load(std::memory_order_relaxed); }

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    const int64_t length = state_->length.load(std::memory_order_relaxed);
    // Covers an unknown length and an empty body, and keeps the division below from a zero. With
    // 256 of 1024 bytes the share is 0.25.
    if (length <= 0) return 0.0f;
    return std::min(1.0f, static_cast<float>(downloadedBytes()) / static_cast<float>(length));
}

void WebRequest::WaitForActivity(double seconds) {
    if (Player::Exists()) {
        if (auto& network = Player::Current().network()) return network->WaitForActivity(seconds);
    }
    // Without a network thread nothing can report activity, so the full time is slept and a
    // polling loop does not spin.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

void WebRequest::WaitForCompletion() {
    // An unsent request that was not aborted would never become done, and the loop below would not
    // end.
    if (!state_->sent) return;
    // The lock keeps the transport alive during the wait; if it is already gone, the loop does not
    // run. Activity of any request ends a wait, and the 0.05 second limit covers a finish that
    // slips in between the isDone check and the wait.
    auto network = transport_.lock();
    while (!isDone() && network) network->WaitForActivity(0.05);
}

}  // namespace engine
