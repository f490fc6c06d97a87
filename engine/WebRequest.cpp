/*
 * Carries requests from send to result on the calling thread: remote ones through one shared curl
 * multi handle, local files through chunked reads. SendWebRequest registers the State, Pump moves
 * the registered requests on, body bytes go to the download handler, and Conclude, Settle and End
 * fix the result. Pump runs from a frame hook or from WaitForCompletion. The shared Running object
 * lists raw State pointers, so a request has to be detached before its State dies. Body data is
 * taken within a time budget per pump; a transfer paused for it resumes in the next.
 */
#include "engine/WebRequest.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/Curl.h"
#include "engine/NetworkSettings.h"
#include "engine/Player.h"

namespace engine {

using Clock = std::chrono::steady_clock;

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

// Held through a unique_ptr so that its address stays fixed: the running list, the curl callbacks
// and the easy handle's private pointer all refer to it.
struct WebRequest::State {
    enum class Phase { Created, Running, Done };

    std::string url, method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::unique_ptr<DownloadHandler> handler = std::make_unique<DownloadHandlerBuffer>();
    std::unique_ptr<CertificateHandler> certificate;

    // Moves only forward. The handler and certificate setters take effect only in Created, before
    // any callback can be using the old object.
    Phase phase = Phase::Created;
    WebRequestResult result = WebRequestResult::InProgress;
    std::string error;
    long responseCode = 0;
    HttpHeaders responseHeaders;
    std::string statusLine;
    uint64_t received = 0;
    // Stays empty without a Content-Length header; downloadProgress then reports 0 until the
    // request is done.
    std::optional<uint64_t> length;
    // The handler must hear of the response before its first byte, and once: OnBody checks this
    // flag for each chunk, FinishRemote for responses without a body.
    bool responseDelivered = false;
    // A failure found inside a callback, reported when the transfer ends.
    WebRequestResult failure = WebRequestResult::InProgress;
    std::string failureText;

    // A remote transfer.
    curl::Easy easy;
    curl::List list;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    Clock::time_point lastActivity;
    Clock::duration stallTimeout{};
    // Set when OnBody refused data; Pump clears it and resumes the transfer.
    bool budgetPaused = false;
    bool inMulti = false;
    bool finishing = false;  // the transfer has ended; the receiver still finishes in the background

    // A local read.
    bool local = false;
    std::string localPath;
    int fd = -1;
};

namespace {

using State = WebRequest::State;

// The budget is tested between chunks, so a local read overruns it by one chunk at most.
constexpr size_t kLocalChunk = 256 * 1024;

// The running requests and the multi handle that carries the remote ones.
struct Running {
    curl::Multi multi;
    std::vector<State*> requests;
    Clock::time_point deadline;  // end of the current pump's budget for received data
    bool kicking = false;        // a send is starting transfers: received data waits for the next pump
    bool kickPending = false;    // requests sent in this frame wait for the kick at its end
    std::weak_ptr<int> hookToken;

    static Running& Get() {
        static Running running;
        return running;
    }
    // Requests that outlive the process's static objects (held by other statics) must not touch this one then.
    static inline bool ended = false;
    ~Running() { ended = true; }
    CURLM* handle() {
        if (!multi) {
            curl::GlobalInit();
            multi.reset(curl_multi_init());
        }
        return multi.get();
    }
    bool BudgetSpent() const { return kicking || Clock::now() >= deadline; }
};

// The player advances the requests from a frame hook. The hook's token dies with the player that holds the hook,
// so a later player gets its own.
void EnsureFrameHook() {
    auto& running = Running::Get();
    if (!Player::Exists() || !running.hookToken.expired()) return;
    auto token = std::make_shared<int>(0);
    running.hookToken = token;
    Player::Current().AddFrameHook([token] { WebRequest::Pump(0); });
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The local file that an address names: a file:// address or a plain path (no scheme).
std::optional<std::string> LocalPath(const std::string& url) {
    if (StartsWith(url, "file://")) {
        std::string rest = url.substr(7);
        if (StartsWith(rest, "localhost/")) rest = rest.substr(9);
        if (!StartsWith(rest, "/")) return std::nullopt;
        int length = 0;
        char* decoded = curl_easy_unescape(nullptr, rest.c_str(), static_cast<int>(rest.size()), &length);
        if (!decoded) return std::nullopt;
        std::string path(decoded, static_cast<size_t>(length));
        curl_free(decoded);
        // An escaped %00 decodes to a NUL, at which open() would cut the path short and read
        // another file.
        if (path.find('\0') != std::string::npos) return std::nullopt;
        return path;
    }
    if (url.find("://") != std::string::npos || url.empty()) return std::nullopt;
    return url;
}

// Reserves one slot on SSL_CTX objects for the whole process; OnSslContext stores the handler
// there and VerifyWithHook reads it back.
int CertificateHookIndex() {
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL's verdict comes first; the hook is asked about the server's own certificate only when that verdict is yes.
int VerifyWithHook(int preverified, X509_STORE_CTX* store) {
    if (!preverified) return 0;
    // Depth 0 is the server's own certificate; for the issuers above it OpenSSL's verdict stands
    // alone.
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* hook = static_cast<CertificateHandler*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CertificateHookIndex()));
    if (!hook) return 1;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    // Called without a buffer, i2d_X509 only returns the size; the second call writes the bytes
    // and advances the pointer it is given, hence the separate variable.
    int size = i2d_X509(certificate, nullptr);
    if (size <= 0) return 0;
    std::vector<unsigned char> der(static_cast<size_t>(size));
    unsigned char* out = der.data();
    i2d_X509(certificate, &out);
    // An exception must not unwind through OpenSSL's C frames, so a hook that throws counts as a
    // refusal.
    try {
        return hook->ValidateCertificate(der) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

CURLcode OnSslContext(CURL*, void* context, void* hook) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ctx, CertificateHookIndex(), hook);
    SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, VerifyWithHook);
    return CURLE_OK;
}

// Hands status and headers to the handler, and returns false with s.failure set when it refuses or
// throws. A local read has no easy handle; ReadLocal has filled in both values itself.
bool DeliverResponse(State& s) {
    s.responseDelivered = true;
    if (s.easy) {
        s.responseCode = curl::ResponseCode(s.easy.get());
        s.responseHeaders = curl::ResponseHeaders(s.easy.get());
    }
    auto length = s.responseHeaders.find("Content-Length");
    if (length != s.responseHeaders.end()) s.length = ParseUInt64(length->second);
    try {
        if (s.handler->ReceiveResponse(s.responseCode, s.responseHeaders)) return true;
        s.failureText = s.handler->error;
    } catch (const std::exception& e) {
        s.failureText = e.what();
    }
    s.failure = WebRequestResult::DataProcessingError;
    return false;
}

// Records a handler's failure instead of ending the request here, since curl may still be inside
// its callback; Conclude reports it once the transfer has stopped.
bool Receive(State& s, const char* data, size_t size) {
    try {
        if (s.handler->ReceiveData(data, size)) {
            s.received += size;
            return true;
        }
        s.failureText = s.handler->error;
    } catch (const std::exception& e) {
        s.failureText = e.what();
    }
    s.failure = WebRequestResult::DataProcessingError;
    return false;
}

size_t OnHeader(char* data, size_t, size_t size, void* user) {
    auto& s = *static_cast<State*>(user);
    s.lastActivity = Clock::now();
    // A later status line replaces an earlier one, so after an interim response such as 100
    // Continue the final line remains as the text for a protocol error.
    if (curl::IsStatusLine(data, size)) s.statusLine = curl::TrimLine(data, size);
    return size;
}

size_t OnBody(char* data, size_t, size_t size, void* user) {
    auto& s = *static_cast<State*>(user);
    // On a pause curl keeps this chunk and delivers it again after the resume, so it must not be
    // counted or passed on yet.
    if (Running::Get().BudgetSpent() || s.handler->Busy()) {
        s.budgetPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    s.lastActivity = Clock::now();
    // Returning fewer bytes than were offered makes curl fail the transfer, which is how a refusal
    // by the handler stops it.
    if (!s.responseDelivered && !DeliverResponse(s)) return 0;
    return Receive(s, data, size) ? size : 0;
}

// Undoes what starting a request set up: its list entry, its place in the multi handle and its
// open file. Parts that are absent are passed over, so a request that was never sent can go
// through here too.
void Detach(State& s) {
    if (Running::ended) return;
    auto& running = Running::Get();
    std::erase(running.requests, &s);
    if (s.inMulti) curl_multi_remove_handle(running.handle(), s.easy.get());
    s.inMulti = false;
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

// The one way into Done. The request leaves the shared list first, and any result but Success also
// aborts the handler.
void End(State& s, WebRequestResult result, std::string text) {
    Detach(s);
    s.phase = State::Phase::Done;
    s.result = result;
    s.error = std::move(text);
    if (result != WebRequestResult::Success) s.handler->Abort();
}

void Settle(State& s);

// Chooses the result by precedence. A failure recorded in a callback comes first, because curl
// knows it only as a write error; then a transport error, then a status of 400 or more, and last
// the handler's Complete. A 404 whose body arrived whole is thus a ProtocolError, and Complete is
// not called.
void Conclude(State& s, bool transferred, std::string transportError) {
    if (s.failure != WebRequestResult::InProgress) return End(s, s.failure, s.failureText);
    if (!transferred) return End(s, WebRequestResult::ConnectionError, std::move(transportError));
    if (s.responseCode >= 400) {
        std::string line = s.statusLine.empty() ? "HTTP " + std::to_string(s.responseCode) : s.statusLine;
        return End(s, WebRequestResult::ProtocolError, line);
    }
    bool whole = false;
    try {
        whole = s.handler->Complete();
    } catch (const std::exception& e) {
        s.handler->error = e.what();
    }
    if (!whole) return End(s, WebRequestResult::DataProcessingError, s.handler->error);
    Settle(s);
}

// The end of a request whose body is whole: once its receiver has finished (a file is written off the main thread).
void Settle(State& s) {
    // The transfer is over but the request stays in the running list, so that Pump, or a call to
    // isDone, comes back here until the handler is no longer pending.
    if (s.handler->Pending()) {
        if (s.inMulti) curl_multi_remove_handle(Running::Get().handle(), s.easy.get());
        s.inMulti = false;
        s.finishing = true;
        return;
    }
    if (!s.handler->error.empty()) return End(s, WebRequestResult::DataProcessingError, s.handler->error);
    End(s, WebRequestResult::Success, "");
}

void FinishRemote(State& s, CURLcode code) {
    // A response without a body, as to HEAD, never reached OnBody, so the handler hears of it
    // here.
    if (code == CURLE_OK && !s.responseDelivered) DeliverResponse(s);
    // The transfer failed before any body data was passed on; a status that did arrive is still
    // kept for the caller.
    if (!s.responseDelivered) s.responseCode = curl::ResponseCode(s.easy.get());
    Conclude(s, code == CURLE_OK, curl::ErrorText(code, s.errorBuffer));
}

// Returns false only for an unsupported method, and the request has then already ended with its
// error.
bool StartRemote(State& s, int timeoutSeconds) {
    const bool head = s.method == "HEAD";
    if (!head && s.method != "GET") {
        End(s, WebRequestResult::DataProcessingError, "Unsupported method " + s.method);
        return false;
    }
    s.easy = curl::NewEasy(s.url, "http,https", s.errorBuffer);
    CURL* h = s.easy.get();
    // Leads Pump from a finished easy handle back to its State.
    curl_easy_setopt(h, CURLOPT_PRIVATE, &s);
    if (head) curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    // Limits the transfer as a whole, unlike the stall timeout, which Pump measures from the last
    // activity.
    if (timeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 1000L * timeoutSeconds);
    // libcurl drops a "name:" line with nothing after the colon; "name;" is its form for a header sent empty.
    for (auto& [name, value] : s.headers)
        s.list.reset(curl_slist_append(s.list.release(), (value.empty() ? name + ";" : name + ": " + value).c_str()));
    // curl does not copy the list, so the State keeps it for as long as the transfer may use it.
    if (s.list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, s.list.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
    if (s.certificate) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, s.certificate.get());
    }
    s.stallTimeout = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(NetworkSettings::stallTimeoutSeconds));
    // Counting starts at the send, so a server that never answers also runs into the stall
    // timeout.
    s.lastActivity = Clock::now();
    auto& running = Running::Get();
    running.requests.push_back(&s);
    curl_multi_add_handle(running.handle(), h);
    s.inMulti = true;
    return true;
}

// Local reads go in chunks so that a large packed file never holds a frame for long.
void ReadLocal(State& s, bool head) {
    // Only the first call opens the file and announces the response; later pumps find the
    // descriptor open and read on from its position.
    if (s.fd < 0) {
        s.fd = ::open(s.localPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (s.fd < 0 || ::fstat(s.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
            std::string why = s.fd < 0 ? std::strerror(errno) : "not a file";
            return End(s, WebRequestResult::ConnectionError, "Cannot read file " + s.localPath + ": " + why);
        }
        // A file is presented as a 200 response with a length, so handlers and downloadProgress
        // need no separate case for it.
        s.responseCode = 200;
        s.responseHeaders["Content-Length"] = std::to_string(info.st_size);
        // Both cases end without reading: a refusal through s.failure, which Conclude checks
        // first, and a HEAD as a complete response with no body.
        if (!DeliverResponse(s) || head) return Conclude(s, true, "");
    }
    static thread_local std::vector<char> chunk(kLocalChunk);
    // The budget is tested after the read, so each local request advances in every pump, even when
    // others have used up the time.
    do {
        ssize_t n = ::read(s.fd, chunk.data(), chunk.size());
        // In a do-while loop this jumps to the budget test, so an interrupted read is repeated now
        // or in the next pump.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return End(s, WebRequestResult::ConnectionError, "Cannot read file " + s.localPath + ": " +
                                                                         std::strerror(errno));
        if (n == 0) return Conclude(s, true, "");
        if (!Receive(s, chunk.data(), static_cast<size_t>(n))) return Conclude(s, true, "");
    } while (!Running::Get().BudgetSpent());
}

}  // namespace

WebRequest::WebRequest(std::string url, std::string method) : state_(std::make_unique<State>()) {
    state_->url = std::move(url);
    state_->method = std::move(method);
}

WebRequest::~WebRequest() {
    // A request that is Done was detached by End, and one still in Created was never registered.
    // One whose handler is finishing in the background still counts as Running and is aborted.
    if (state_->phase == State::Phase::Running) {
        Detach(*state_);
        state_->handler->Abort();
    }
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
    if (!IsValidRequestHeader(name, value)) return false;
    CaseInsensitiveLess less;
    for (auto& header : state_->headers) {
        // Names are equal when neither sorts before the other, ignoring case. Setting "accept"
        // after "Accept" replaces the value and keeps the first spelling.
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
    if (state_->phase != State::Phase::Created) return;
    // Null restores the default, so the handler is never null and the callbacks use it unchecked.
    state_->handler = handler ? std::move(handler) : std::make_unique<DownloadHandlerBuffer>();
}

DownloadHandler* WebRequest::downloadHandler() const { return state_->handler.get(); }

void WebRequest::SetCertificateHandler(std::unique_ptr<CertificateHandler> handler) {
    if (state_->phase == State::Phase::Created) state_->certificate = std::move(handler);
}

void WebRequest::SendWebRequest() {
    State& s = *state_;
    // A request can be sent once; later calls do nothing.
    if (s.phase != State::Phase::Created) return;
    s.phase = State::Phase::Running;
    EnsureFrameHook();
    if (auto path = LocalPath(s.url)) {
        s.local = true;
        s.localPath = *path;
        // The file is not touched yet: the next Pump opens it, so even a missing file is reported
        // there and not from this call.
        Running::Get().requests.push_back(&s);
        return;
    }
    if (!StartRemote(s, timeout)) return;
    // Put the request on the wire in this frame rather than at the next one: once, at the end of the frame, for
    // all the requests sent in it (at once when sent outside a frame). Bodies wait for the pump.
    auto& running = Running::Get();
    if (running.kickPending) return;
    running.kickPending = true;
    auto kick = [] {
        auto& r = Running::Get();
        // A pump that ran before the end of the frame has already started these transfers and
        // cleared the flag.
        if (Running::ended || !r.kickPending) return;
        r.kickPending = false;
        r.kicking = true;
        int alive = 0;
        // A transfer that ends during this call is not concluded here; its message waits in the
        // multi handle until Pump reads it.
        curl_multi_perform(r.handle(), &alive);
        r.kicking = false;
    };
    if (Player::Exists())
        Player::Current().CallAtEndOfFrame(kick);
    else
        kick();
}

void WebRequest::Abort() {
    State& s = *state_;
    // A finished request keeps its result. One that was never sent becomes Done and can no longer
    // be sent.
    if (s.phase == State::Phase::Done) return;
    End(s, WebRequestResult::ConnectionError, "Request aborted");
}

void WebRequest::Dispose() {
    // Comes first because it takes the transfer out of the multi handle before the handlers that
    // its callbacks point to are freed. Pointers obtained earlier from downloadHandler() are
    // invalid after this call.
    Abort();
    state_->handler = std::make_unique<DownloadHandlerBuffer>();
    state_->certificate.reset();
}

bool WebRequest::isDone() const {
    // A receiver finishing in the background is looked at again whenever someone asks, not only at the next frame.
    if (state_->finishing && state_->phase == State::Phase::Running) Settle(*state_);
    return state_->phase == State::Phase::Done;
}
WebRequestResult WebRequest::result() const { return state_->result; }
const std::string& WebRequest::error() const { return state_->error; }
long WebRequest::responseCode() const { return state_->responseCode; }

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    auto it = state_->responseHeaders.find(name);
    if (it == state_->responseHeaders.end()) return std::nullopt;
    return it->second;
}

const HttpHeaders& WebRequest::GetResponseHeaders() const { return state_->responseHeaders; }
uint64_t WebRequest::downloadedBytes() const { return state_->received; }

float WebRequest::downloadProgress() const {
    if (isDone()) return 1.0f;
    // Also avoids a division by zero for an empty body.
    if (!state_->length || *state_->length == 0) return 0.0f;
    // With 300 of 1200 bytes received this is 0.25. The cap covers a body longer than announced,
    // such as a file that grows while it is read.
    return std::min(1.0f, static_cast<float>(state_->received) / static_cast<float>(*state_->length));
}

// One round for all requests: resume the paused ones, let curl work, conclude what it finished,
// then advance local reads and background receivers and end stalled transfers.
void WebRequest::Pump(double waitSeconds) {
    auto& running = Running::Get();
    if (running.requests.empty()) {
        // A blocking wait on work elsewhere (a worker thread) should not spin.
        if (waitSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(std::min(waitSeconds, 0.001)));
        return;
    }
    auto now = Clock::now();
    // Has to be set before the resumes below, whose callbacks already test it.
    running.deadline = now + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(NetworkSettings::frameBudgetSeconds));
    bool anyLocal = false;
    for (State* s : std::vector<State*>(running.requests)) {
        anyLocal |= s->local || s->finishing;
        if (!s->budgetPaused) continue;
        // Cleared before the resume, which may call OnBody at once and set it again.
        s->budgetPaused = false;
        // Time spent paused by this side must not count towards the stall timeout.
        s->lastActivity = now;
        curl_easy_pause(s->easy.get(), CURLPAUSE_CONT);
    }
    CURLM* multi = running.handle();
    // Sleeps only when the network is all there is to wait for, as neither a local read nor a
    // background receiver would wake the poll. Rounding up keeps a short wait from becoming none:
    // 0.0004 s polls for 1 ms.
    if (waitSeconds > 0 && !anyLocal) curl_multi_poll(multi, nullptr, 0, static_cast<int>(std::ceil(waitSeconds * 1000)), nullptr);
    int alive = 0;
    curl_multi_perform(multi, &alive);
    running.kickPending = false;  // this perform also put the requests sent so far on the wire
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        // Read before FinishRemote, which may remove the handle from the multi and so invalidate
        // the message.
        CURLcode code = message->data.result;
        State* s = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &s);
        if (s) FinishRemote(*s, code);
    }
    // Taken again because callbacks since the first reading may have moved lastActivity beyond it.
    now = Clock::now();
    // Loops over a copy, since Settle, ReadLocal and End take finished requests off the list.
    for (State* s : std::vector<State*>(running.requests)) {
        if (s->finishing) {
            Settle(*s);
        } else if (s->local) {
            ReadLocal(*s, s->method == "HEAD");
        } else if (now - s->lastActivity > s->stallTimeout) {
            End(*s, WebRequestResult::ConnectionError, curl::StallText(s->stallTimeout));
        }
    }
}

// Advances every running request, not just this one, in rounds that wait up to 10 ms. The request
// must have been sent, as Pump only reaches those on the list.
void WebRequest::WaitForCompletion() {
    while (!isDone()) Pump(0.01);
}

}  // namespace engine
