#include "engine/net/WebTransport.h"

#include <fcntl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "engine/io/Files.h"

namespace engine {
namespace {

using State = WebRequest::State;

constexpr size_t kLocalChunk = 256 * 1024;
constexpr int kLocalChunksPerPass = 4;  // a local read gives way to the network after this many chunks
constexpr long kKeptConnections = 64;   // idle connections kept open for later requests

int CertificateHookIndex() {
    static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// OpenSSL's verdict comes first; the hook is asked about the server's own certificate only when that verdict is yes.
int VerifyWithHook(int preverified, X509_STORE_CTX* store) {
    if (!preverified) return 0;
    if (X509_STORE_CTX_get_error_depth(store) != 0) return 1;
    auto* ssl = static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    auto* hook = static_cast<CertificateHandler*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), CertificateHookIndex()));
    if (!hook) return 1;
    X509* certificate = X509_STORE_CTX_get_current_cert(store);
    int size = i2d_X509(certificate, nullptr);
    if (size <= 0) return 0;
    std::vector<unsigned char> der(static_cast<size_t>(size));
    unsigned char* out = der.data();
    i2d_X509(certificate, &out);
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

// A receiver's exception becomes the request's failure; a failed allocation reads as a lack of memory.
template <class F>
bool Guarded(State& s, F&& call) {
    try {
        if (call()) return true;
        s.failureText = s.handler->error;
    } catch (const std::bad_alloc& e) {
        s.failureText = std::string(kOutOfStorage) + " " + e.what();
    } catch (const std::exception& e) {
        s.failureText = e.what();
    }
    s.failure = WebRequestResult::DataProcessingError;
    return false;
}

bool DeliverResponse(State& s) {
    s.responseDelivered = true;
    if (s.easy) {
        s.responseCode = curl::ResponseCode(s.easy.get());
        s.responseHeaders = curl::ResponseHeaders(s.easy.get());
    }
    auto length = s.responseHeaders.find("Content-Length");
    if (length != s.responseHeaders.end()) {
        if (auto value = ParseUInt64(length->second); value && *value <= INT64_MAX)
            s.length.store(static_cast<int64_t>(*value), std::memory_order_relaxed);
    }
    s.headersReady.store(true, std::memory_order_release);  // the head is not written again
    return Guarded(s, [&] { return s.handler->ReceiveResponse(s.responseCode, s.responseHeaders); });
}

bool Receive(State& s, const char* data, size_t size) {
    if (!Guarded(s, [&] { return s.handler->ReceiveData(data, size); })) return false;
    s.received.fetch_add(size, std::memory_order_relaxed);
    return true;
}

size_t OnHeader(char* data, size_t, size_t size, void* user) {
    auto& s = *static_cast<State*>(user);
    s.stall.Received(size, NetClock::now());
    if (curl::IsStatusLine(data, size)) s.statusLine = curl::TrimLine(data, size);
    return size;
}

size_t OnBody(char* data, size_t, size_t size, void* user) {
    auto& s = *static_cast<State*>(user);
    if (s.responseDelivered && s.handler->Busy()) {
        s.receiverPaused = true;
        return CURL_WRITEFUNC_PAUSE;
    }
    s.stall.Received(size, NetClock::now());
    if (!s.responseDelivered && !DeliverResponse(s)) return 0;
    return Receive(s, data, size) ? size : 0;
}

}  // namespace

void WebTransport::SetUpRemote(State& s) {
    curl::Easy spare;
    if (!spareEasies_.empty()) {
        spare = std::move(spareEasies_.back());
        spareEasies_.pop_back();
    }
    s.easy = curl::NewEasy(s.url, "http,https", s.errorBuffer, s.caFile, std::move(spare));
    CURL* h = s.easy.get();
    curl_easy_setopt(h, CURLOPT_PRIVATE, &s);
    if (s.method == "HEAD") curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    if (s.timeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 1000L * s.timeoutSeconds);
    // libcurl drops a "name:" line with nothing after the colon; "name;" is its form for a header sent empty.
    for (auto& [name, value] : s.headers)
        s.list.reset(curl_slist_append(s.list.release(), (value.empty() ? name + ";" : name + ": " + value).c_str()));
    if (s.list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, s.list.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &s);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &s);
    if (s.certificate) {
        curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
        curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, s.certificate.get());
        // The hook sees the certificate only in a full handshake: a connection left open by another request or a
        // resumed session would pass it by, so a request whose hook may refuse makes its own, kept for no other.
        if (s.certificate->MayRefuseWhatTheNormalChecksAccept()) {
            curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
            curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
            curl_easy_setopt(h, CURLOPT_SSL_SESSIONID_CACHE, 0L);
        }
    }
}

WebRequest::State::~State() {
    if (fd >= 0) ::close(fd);
}

WebTransport::WebTransport() {
    curl::GlobalInit();
    multi_.reset(curl_multi_init());
    // Idle connections are kept for the requests to come. curl's default keeps four for each request in flight,
    // so as a wave of transfers ends it closes all but a few, and the next wave connects again (on HTTPS, a full
    // handshake each). A fixed number, well above the downloader's usual transfers at once, keeps them.
    curl_multi_setopt(multi_.get(), CURLMOPT_MAXCONNECTS, kKeptConnections);
    thread_ = std::thread([this] { Run(); });
}

WebTransport::~WebTransport() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    Wake();
    thread_.join();
}

void WebTransport::Send(std::shared_ptr<WebRequest::State> request) {
    bool first;
    {
        std::lock_guard lock(mutex_);
        first = incoming_.empty();
        incoming_.push_back(std::move(request));
    }
    // Requests sent after the first of a batch go with it: the wake for the first is still to be taken, and the
    // network thread takes the whole batch at once.
    if (first) Wake();
}

void WebTransport::Abort(std::shared_ptr<WebRequest::State> request) {
    request->abortRequested.store(true, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        aborts_.push_back(std::move(request));
    }
    Wake();
}

// One wake stands for any number sent before the network thread takes it: that thread clears the flag before it
// looks at anything, so whatever a waker changed before finding the flag set is seen in that pass.
void WebTransport::Wake() {
    if (!wakePending_.exchange(true, std::memory_order_acq_rel)) curl_multi_wakeup(multi_.get());
}

void WebTransport::WaitForActivity(double seconds) {
    std::unique_lock lock(activityMutex_);
    const uint64_t seen = activityCount_;
    waiters_.fetch_add(1);
    activity_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return activityCount_ != seen; });
    waiters_.fetch_sub(1);
}

// The loop of the network thread:
// 1. take the requests sent and aborted since the last pass;
// 2. give each local read a few chunks;
// 3. let curl move every remote transfer; collect the ones that ended;
// 4. resume transfers whose receiver takes data again, end stalled ones, settle receivers that finished;
// 5. wait for the network, a command or the next deadline.
// curl is moved only when it has something to do: a socket of its is ready, or one of its timers is due (a handle
// just added or resumed is due at once). A pass woken by a command or a finished receiver alone leaves it be, which
// spares a look at every transfer's socket.
void WebTransport::Run() {
    int ready = 1;  // curl's sockets found ready by the last wait
    for (;;) {
        wakePending_.exchange(false, std::memory_order_acq_rel);
        bool stopping;
        {
            std::lock_guard lock(mutex_);
            stopping = stopping_;
        }
        TakeCommands();
        if (stopping) {
            for (auto& request : std::vector(running_))
                if (!request->finishing) End(*request, WebRequestResult::ConnectionError, "Request aborted");
            while (!running_.empty()) {
                for (auto& request : std::vector(running_)) Settle(*request);
                if (!running_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return;
        }
        for (auto& request : std::vector(running_))
            if (request->local && !request->finishing) ReadLocal(*request);
        if (ready > 0 || CurlIsDue()) {
            int alive = 0;
            curl_multi_perform(multi_.get(), &alive);
            Collect();
        }
        const auto now = NetClock::now();
        Sweep(now);
        if (waiters_.load() > 0) {
            std::lock_guard lock(activityMutex_);
            ++activityCount_;
            activity_.notify_all();
        }
        ready = 0;
        if (curl_multi_poll(multi_.get(), nullptr, 0, PollMilliseconds(now), &ready) != CURLM_OK) ready = 1;
    }
}

void WebTransport::TakeCommands() {
    std::vector<std::shared_ptr<WebRequest::State>> incoming, aborts;
    {
        std::lock_guard lock(mutex_);
        incoming.swap(incoming_);
        aborts.swap(aborts_);
    }
    for (auto& request : incoming) Start(request);
    for (auto& request : aborts) {
        if (request->done.load(std::memory_order_relaxed) || request->finishing) continue;
        End(*request, WebRequestResult::ConnectionError, "Request aborted");
    }
}

void WebTransport::Start(const std::shared_ptr<WebRequest::State>& request) {
    State& s = *request;
    running_.push_back(request);
    s.stall.Restart(NetClock::now());
    // A receiver that finishes in the background wakes this thread, which then publishes the request at once. It
    // calls this before Pending can read false, so never after the request is published and the transport gone.
    s.handler->wake = [this] { Wake(); };
    if (s.abortRequested.load(std::memory_order_relaxed))
        return End(s, WebRequestResult::ConnectionError, "Request aborted");
    if (s.local) return;
    if (s.method != "HEAD" && s.method != "GET")
        return End(s, WebRequestResult::DataProcessingError, "Unsupported method " + s.method);
    SetUpRemote(s);
    curl_multi_add_handle(multi_.get(), s.easy.get());
}

// Local reads go in chunks so that a large packed file never holds the other requests for long.
void WebTransport::ReadLocal(State& s) {
    if (s.fd < 0 && !s.packed) {
        uint64_t length = 0;
        if (s.package || IsPackageAddress(s.localPath)) {
            std::string why;
            if (s.package) s.packed = ReadPackageEntry(s.package->package, s.package->entry, &why);
            else ParsePackageAddress(s.url, &why);
            if (!s.packed) return End(s, WebRequestResult::ConnectionError, "Cannot read file " + s.url + ": " + why);
            length = s.packed->size();
        } else {
            s.fd = ::open(s.localPath.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat info {};
            if (s.fd < 0 || ::fstat(s.fd, &info) != 0 || !S_ISREG(info.st_mode)) {
                std::string why = s.fd < 0 ? std::strerror(errno) : "not a file";
                return End(s, WebRequestResult::ConnectionError, "Cannot read file " + s.localPath + ": " + why);
            }
            length = static_cast<uint64_t>(info.st_size);
        }
        s.responseCode = 200;
        s.responseHeaders["Content-Length"] = std::to_string(length);
        if (!DeliverResponse(s)) return End(s, s.failure, s.failureText);
        if (s.method == "HEAD") return End(s, WebRequestResult::Success, "");
    }
    static thread_local std::vector<char> chunk(kLocalChunk);
    for (int i = 0; i < kLocalChunksPerPass; ++i) {
        if (s.handler->Busy()) return;  // the receiver catches up first
        ssize_t n = 0;
        if (s.packed) {
            n = static_cast<ssize_t>(std::min(chunk.size(), s.packed->size() - s.packedAt));
            std::memcpy(chunk.data(), s.packed->data() + s.packedAt, static_cast<size_t>(n));
            s.packedAt += static_cast<size_t>(n);
        } else {
            n = ::read(s.fd, chunk.data(), chunk.size());
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            return End(s, WebRequestResult::ConnectionError,
                       "Cannot read file " + s.localPath + ": " + std::strerror(errno));
        if (n == 0) {
            const bool whole = Guarded(s, [&] { return s.handler->Complete(); });
            return End(s, whole ? WebRequestResult::Success : WebRequestResult::DataProcessingError,
                       whole ? "" : s.failureText);
        }
        if (!Receive(s, chunk.data(), static_cast<size_t>(n))) return End(s, s.failure, s.failureText);
    }
}

// The end of every remote transfer that curl reports done.
void WebTransport::Collect() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
        if (message->msg != CURLMSG_DONE) continue;
        const CURLcode code = message->data.result;
        State* sp = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &sp);
        if (!sp) continue;
        State& s = *sp;
        if (code == CURLE_OK && !s.responseDelivered) DeliverResponse(s);
        if (!s.responseDelivered) {
            s.responseCode = curl::ResponseCode(s.easy.get());
            s.headersReady.store(true, std::memory_order_release);
        }
        if (s.failure != WebRequestResult::InProgress) {
            End(s, s.failure, s.failureText);
        } else if (code != CURLE_OK) {
            End(s, WebRequestResult::ConnectionError, curl::ErrorText(code, s.errorBuffer));
        } else if (s.responseCode >= 400) {
            End(s, WebRequestResult::ProtocolError,
                s.statusLine.empty() ? "HTTP " + std::to_string(s.responseCode) : s.statusLine);
        } else {
            const bool whole = Guarded(s, [&] { return s.handler->Complete(); });
            End(s, whole ? WebRequestResult::Success : WebRequestResult::DataProcessingError,
                whole ? "" : s.failureText);
        }
    }
}

void WebTransport::Sweep(NetClock::time_point now) {
    for (auto& request : std::vector(running_)) {
        State& s = *request;
        if (s.finishing) {
            Settle(s);
        } else if (s.receiverPaused && !s.handler->Busy()) {
            s.receiverPaused = false;
            s.stall.Restart(now);  // waiting for the receiver is no stall
            curl_easy_pause(s.easy.get(), CURLPAUSE_CONT);
        } else if (!s.local && !s.receiverPaused && s.stall.Stalled(now, s.stallTimeout)) {
            End(s, WebRequestResult::ConnectionError, s.stall.Text(s.stallTimeout));
        }
    }
}

bool WebTransport::CurlIsDue() const {
    long milliseconds = -1;
    return curl_multi_timeout(multi_.get(), &milliseconds) != CURLM_OK || milliseconds == 0;
}

int WebTransport::PollMilliseconds(NetClock::time_point now) const {
    int wait = 1000;
    for (auto& request : running_) {
        const State& s = *request;
        if (s.local && !s.finishing && !s.handler->Busy()) return 0;
        if (s.finishing || s.receiverPaused || s.local) {
            wait = 1;
            continue;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(s.stallTimeout - (now - s.stall.since()));
        wait = std::clamp(static_cast<int>(left.count()) + 1, 1, wait);
    }
    return wait;
}

void WebTransport::Remove(State& s) {
    if (s.easy) curl_multi_remove_handle(multi_.get(), s.easy.get());
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
}

void WebTransport::End(State& s, WebRequestResult result, std::string text) {
    Remove(s);
    s.endResult = result;
    s.endText = std::move(text);
    if (result != WebRequestResult::Success) {
        try {
            s.handler->Abort();
        } catch (...) {
        }
    }
    s.finishing = true;
    Settle(s);
}

// A request is done once its receiver has finished (a file is written out); a receiver failing at that point turns
// a success into a data-processing error.
void WebTransport::Settle(State& s) {
    bool pending = false;
    try {
        pending = s.handler->Pending();
    } catch (...) {
    }
    if (pending) return;
    if (s.endResult == WebRequestResult::Success && !s.handler->error.empty()) {
        s.endResult = WebRequestResult::DataProcessingError;
        s.endText = s.handler->error;
    }
    Publish(s);
}

void WebTransport::Publish(State& s) {
    s.result = s.endResult;
    s.error = s.endText;
    if (!s.headersReady.load(std::memory_order_relaxed)) s.headersReady.store(true, std::memory_order_release);
    // The handle (out of the multi since End) serves a later transfer; a few are kept.
    constexpr size_t kSpareEasies = 16;
    if (s.easy && spareEasies_.size() < kSpareEasies) spareEasies_.push_back(std::move(s.easy));
    s.easy.reset();
    s.list.reset();
    s.done.store(true, std::memory_order_release);
    std::erase_if(running_, [&](const std::shared_ptr<State>& r) { return r.get() == &s; });
}

}  // namespace engine
