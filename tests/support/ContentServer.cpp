/*
 * Serves scripted HTTP or HTTPS answers on 127.0.0.1. One thread runs the accept loop and pool
 * threads each handle one connection at a time. A request goes from `process_and_close_socket`
 * through cpp-httplib's `process_request` to `Answer`, which logs it, copies the path's script and
 * chooses the response. The response bytes gather in the `Connection` until a flush. The log and
 * the scripts share one mutex, so a test may read or change them while requests run; `stopping_`
 * ends the long waits when the server is destroyed.
 */
#include "support/ContentServer.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/io/Files.h"

namespace support {
namespace {

using namespace std::chrono_literals;

// One accepted connection, plain or TLS. Writes are gathered and leave together when the response is complete (or
// when a slow body asks for a flush).
class Connection final : public httplib::Stream {
public:
    // The TLS handshake runs here, so the object may come out failed; check `ok()` before using
    // it.
    Connection(int sock, SSL_CTX* tls, const std::atomic<bool>& stopping) : sock_(sock), stopping_(stopping) {
        int on = 1;
        setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        // Bounds each blocking receive to 5 s. It is set before the handshake, so a client that
        // connects and stays silent does not hold a pool thread for good.
        timeval timeout{5, 0};
        setsockopt(sock_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        if (!tls) return;
        ssl_ = SSL_new(tls);
        SSL_set_fd(ssl_, sock_);
        if (SSL_accept(ssl_) != 1) failed_ = true;
    }
    ~Connection() override {
        if (ssl_) {
            // OpenSSL forbids a shutdown after a failed handshake. The socket itself stays open
            // here; `process_and_close_socket` closes it after this destructor, so the closing TLS
            // message can still leave.
            if (!failed_) SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
    }
    bool ok() const { return !failed_; }

    // Waits for the next request; false when the client went quiet or the server stops.
    bool WaitForRequest(std::chrono::milliseconds limit) {
        // Polls in steps of 20 ms so that a stop is noticed within about one step; a limit of 5000
        // ms is 250 steps.
        for (auto waited = 0ms; waited < limit && !stopping_; waited += 20ms)
            if (Readable(20)) return true;
        return false;
    }

    // Sends the whole buffer, going on from `at` after a partial write. An empty buffer sends
    // nothing and returns true. On failure the buffer is dropped too, so the same bytes are not
    // tried again.
    bool Flush() {
        size_t at = 0;
        while (at < out_.size()) {
            // Without MSG_NOSIGNAL, a client that has already closed the connection would end the
            // whole test process with SIGPIPE.
            long n = ssl_ ? SSL_write(ssl_, out_.data() + at, static_cast<int>(out_.size() - at))
                          : ::send(sock_, out_.data() + at, out_.size() - at, MSG_NOSIGNAL);
            if (n <= 0) {
                if (!ssl_ && n < 0 && errno == EINTR) continue;
                out_.clear();
                return false;
            }
            at += static_cast<size_t>(n);
        }
        out_.clear();
        return true;
    }

    bool is_readable() const override { return Readable(0); }
    // `write` only appends to memory, so it never has to wait for the socket.
    bool is_writable() const override { return true; }

    // Flushes first, because the client may be waiting for gathered bytes before it sends more.
    // End of stream, time-out, stop and error all come back as -1. What was read is also copied to
    // `in_`, from which `TakeHeaders` later recovers the raw header lines.
    ssize_t read(char* ptr, size_t size) override {
        Flush();
        if (!WaitForRequest(5000ms)) return -1;
        ssize_t n = ssl_ ? SSL_read(ssl_, ptr, static_cast<int>(size)) : ::recv(sock_, ptr, size, 0);
        if (n <= 0) return -1;
        in_.append(ptr, static_cast<size_t>(n));
        return n;
    }

    // The header lines of the oldest request not yet taken, in the order the client sent them (requests here have
    // no body, so heads follow one another).
    std::vector<std::pair<std::string, std::string>> TakeHeaders() {
        std::vector<std::pair<std::string, std::string>> headers;
        size_t end = in_.find("\r\n\r\n");
        if (end == std::string::npos) return headers;
        // For "GET /a HTTP/1.1", "Host: x" and the blank line, the request line ends at 15, so
        // `at` starts at 17 and `end` is 24. One pass yields {"Host", "x"} and moves `at` to 26,
        // which ends the loop. A head without header lines starts at `end` + 2 and yields nothing.
        size_t at = in_.find("\r\n") + 2;  // after the request line
        while (at < end + 2) {
            size_t eol = in_.find("\r\n", at);
            std::string line = in_.substr(at, eol - at);
            at = eol + 2;
            size_t colon = line.find(':');
            if (colon == std::string::npos) continue;
            // Leading spaces are dropped and trailing ones kept. A value of nothing but spaces
            // gives npos and is logged as empty.
            size_t v = line.find_first_not_of(' ', colon + 1);
            headers.emplace_back(line.substr(0, colon), v == std::string::npos ? "" : line.substr(v));
        }
        // Removes just this head, blank line included, so that the next call finds the following
        // request's head at the front.
        in_.erase(0, end + 4);
        return headers;
    }

    ssize_t write(const char* ptr, size_t size) override {
        out_.append(ptr, size);
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { Address(false, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    // Bytes that OpenSSL has already decrypted no longer show on the socket. Without the
    // SSL_pending check, poll would wait for data that is already here.
    bool Readable(int timeoutMs) const {
        if (ssl_ && SSL_pending(ssl_) > 0) return true;
        pollfd p{sock_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) > 0;
    }
    // IPv4 only, which is enough for a server bound to 127.0.0.1. When the lookup fails, `ip` and
    // `port` keep the caller's values.
    void Address(bool remote, std::string& ip, int& port) const {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        int rc = remote ? getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length)
                        : getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length);
        if (rc != 0) return;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(address.sin_port);
    }

    int sock_;
    // Belongs to the `Impl`, which must outlive every connection.
    const std::atomic<bool>& stopping_;
    SSL* ssl_ = nullptr;
    bool failed_ = false;
    std::string out_;
    std::string in_;  // bytes read and not yet taken as a request head
};

// The connection served by this thread. cpp-httplib does not hand its stream to handlers or body
// providers, so they reach it through this pointer; it works because they run on the thread that
// called `process_request`.
thread_local Connection* currentConnection = nullptr;

void FlushCurrent() {
    if (currentConnection) currentConnection->Flush();
}

// cpp-httplib's request handling on connections of our own, so that a response leaves in one write.
class LoopbackServer final : public httplib::Server {
public:
    // The flag and the counter are held by reference and belong to the `Impl`, which destroys this
    // server before them.
    LoopbackServer(SSL_CTX* tls, const std::atomic<bool>& stopping, std::atomic<size_t>& accepted)
        : tls_(tls), stopping_(stopping), accepted_(accepted) {}

protected:
    bool process_and_close_socket(socket_t sock) override {
        bool ok = true;
        // Counted before the handshake, so a connection whose TLS handshake fails counts as well.
        ++accepted_;
        {
            // The inner scope makes the connection's destructor, with its TLS shutdown, run before
            // the socket is closed below.
            Connection connection(sock, tls_, stopping_);
            currentConnection = &connection;
            // One turn per request on a kept-alive connection. It ends on a failed request, a
            // requested close, 5 s of quiet or a server stop.
            while (ok && connection.ok() && connection.WaitForRequest(5000ms)) {
                bool closed = false;
                ok = process_request(connection, false, closed, [](httplib::Request&) {});
                // Runs even when the request failed: a body cut short on purpose returns false
                // from its provider, yet its first bytes must still reach the client.
                connection.Flush();
                if (closed) break;
            }
            currentConnection = nullptr;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
        return ok;
    }

private:
    SSL_CTX* tls_;
    const std::atomic<bool>& stopping_;
    std::atomic<size_t>& accepted_;
};

// Gives scripts, log queries and addresses the same form as the path of a request: "a/b.bin"
// becomes "/a/b.bin" and "" becomes "/".
std::string NormalPath(const std::string& path) { return path.empty() || path[0] != '/' ? "/" + path : path; }

// Understands just the open-ended form that a resumed download sends: "bytes=100-" has 10
// characters, so substr(6, 3) gives 100. "bytes=0-99" and "bytes=-500" do not end in '-' and give
// none, as does "bytes=-", where stoull throws. An empty header fails the prefix test, so back()
// is not reached.
std::optional<uint64_t> RangeStart(const std::string& header) {
    if (header.rfind("bytes=", 0) != 0 || header.back() != '-') return std::nullopt;
    try {
        return std::stoull(header.substr(6, header.size() - 7));
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace

// Handlers and body providers capture `this`, so the object must stay at one address;
// `ContentServer` holds it through a pointer.
class ContentServer::Impl {
public:
    Impl(std::filesystem::path root, const certificates::ServerIdentity* identity) : root_(std::move(root)) {
        if (identity) tls_ = MakeTls(*identity);
        server_ = std::make_unique<LoopbackServer>(tls_, stopping_, accepted_);
        // cpp-httplib takes ownership of the queue it is handed.
        server_->new_task_queue = [] { return new httplib::ThreadPool(64); };
        // cpp-httplib sends HEAD requests to the GET handlers too, so `Answer` sees both methods
        // for every path.
        server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
        // Binding comes before the thread starts, so the port is known as soon as the constructor
        // returns.
        port_ = server_->bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("content server: cannot bind");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
        // stop() does nothing before the accept loop runs, so the server is ready only once it does.
        auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!server_->is_running() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (!server_->is_running()) throw std::runtime_error("content server: does not listen");
    }

    // The order matters. `stopping_` first releases stalled bodies and idle connections; without
    // it the pool threads would not finish and the join would hang. The TLS context goes last,
    // since connections use it until the pool has ended.
    ~Impl() {
        stopping_ = true;
        server_->stop();
        thread_.join();
        server_.reset();
        if (tls_) SSL_CTX_free(tls_);
    }

    std::string scheme() const { return tls_ ? "https" : "http"; }

    // Runs on several pool threads at once. The checks go from the strongest override to the plain
    // file: redirect, HEAD, GET error status, missing body, range. A script is copied under the
    // lock, so a `SetScript` call during an answer affects later requests only.
    void Answer(const httplib::Request& req, httplib::Response& res) {
        // Ranges are answered here, exactly as scripted, not by the library.
        const_cast<httplib::Request&>(req).ranges.clear();
        std::string range = req.get_header_value("Range");
        Script script;
        {
            std::lock_guard lock(mutex_);
            // Logged before the latency and the answer, so a test can already see a request whose
            // response is still held back. `TakeHeaders` must run once per request to keep heads
            // and requests paired.
            log_.push_back({req.method, req.path, range, currentConnection ? currentConnection->TakeHeaders() : decltype(ServedRequest::headers){}});
            auto it = scripts_.find(req.path);
            if (it != scripts_.end()) script = it->second;
        }
        // Sleeps outside the lock, so that requests in parallel are each delayed once instead of
        // queueing behind one another.
        if (auto delay = latency_.load(); delay > 0ms) std::this_thread::sleep_for(delay);
        if (!script.redirectTo.empty()) {
            res.status = 302;
            res.set_header("Location", script.redirectTo);
            return;
        }
        auto body = Body(req.path, script);
        // Taken before `getStatus` is looked at, so a script can fail the GET of a path whose HEAD
        // succeeds.
        if (req.method == "HEAD") return AnswerHead(res, script, body);
        if (script.getStatus) {
            res.status = script.getStatus;
            res.set_content("<html>error " + std::to_string(script.getStatus) + "</html>", "text/html");
            return;
        }
        if (!body) {
            res.status = 404;
            res.set_content("<html>not found</html>", "text/html");
            return;
        }
        if (!script.etag.empty()) res.set_header("ETag", script.etag);
        size_t from = 0;
        if (auto start = RangeStart(range); start && script.ranges != Script::Ranges::Ignore) {
            if (script.ranges == Script::Ranges::Refuse || *start >= body->size()) {
                res.status = 416;
                res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
                return;
            }
            from = static_cast<size_t>(*start);
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" +
                                                std::to_string(body->size() - 1) + "/" +
                                                std::to_string(body->size()));
        } else {
            res.status = 200;
        }
        // The providers run after this method has returned, so they share ownership of the body.
        // It starts at the range's first byte, and the scripted cuts count from there:
        // `closeAfter` 100 on a range from 400 sends bytes 400 to 499.
        SendBody(res, script, std::make_shared<std::string>(body->substr(from)));
    }

    void AnswerHead(httplib::Response& res, const Script& script, const std::optional<std::string>& body) {
        // Checked before the body, so a scripted status also works for a path without a file.
        if (script.headStatus) {
            res.status = script.headStatus;
            return;
        }
        if (!body) {
            res.status = 404;
            return;
        }
        if (!script.etag.empty()) res.set_header("ETag", script.etag);
        switch (script.headLength) {
            case Script::HeadLength::Present: res.set_header("Content-Length", std::to_string(body->size())); break;
            case Script::HeadLength::Wrong: res.set_header("Content-Length", std::to_string(script.wrongLength)); break;
            case Script::HeadLength::Missing:  // a chunked answer carries no length
                res.set_chunked_content_provider("application/octet-stream", [](size_t, httplib::DataSink& sink) {
                    sink.done();
                    return true;
                });
                break;
        }
    }

    // The first matching fault wins and the rest are ignored: stall, chunked, announced length,
    // early close, slow body. A script with both `chunked` and `closeAfter` is therefore sent in
    // chunks to its end.
    void SendBody(httplib::Response& res, const Script& script, std::shared_ptr<std::string> body) {
        const char* type = "application/octet-stream";
        if (script.stall || script.stallAfter) {
            // `stall` alone gives a cut of 0: the head leaves, but no body byte.
            size_t cut = std::min(script.stallAfter.value_or(0), body->size());
            res.set_content_provider(body->size(), type, [this, body, cut](size_t, size_t, httplib::DataSink& sink) {
                if (cut > 0) sink.write(body->data(), cut);
                FlushCurrent();  // the head (and the first bytes) go out, then nothing
                while (!stopping_) std::this_thread::sleep_for(5ms);
                return false;
            });
        } else if (script.chunked) {
            // At least 1, since a chunk of 0 bytes would never advance the offset. A body of 2500
            // bytes with chunks of 1024 goes out as 1024, 1024 and 452; the next call, at offset
            // 2500, ends it.
            size_t chunk = std::max<size_t>(1, script.chunkSize);
            res.set_chunked_content_provider(type, [body, chunk](size_t offset, httplib::DataSink& sink) {
                if (offset >= body->size()) {
                    sink.done();
                    return true;
                }
                sink.write(body->data() + offset, std::min(chunk, body->size() - offset));
                return true;
            });
        } else if (script.announce) {
            // A body of 500 bytes announced as 800 sends its 500 in the first call; the client
            // then sees the connection end 300 bytes early.
            res.set_content_provider(static_cast<size_t>(*script.announce), type,
                                     [body](size_t, size_t, httplib::DataSink& sink) {
                                         sink.write(body->data(), body->size());
                                         return false;  // the connection drops short of what was announced
                                     });
        } else if (script.closeAfter) {
            size_t cut = std::min(*script.closeAfter, body->size());
            res.set_content_provider(body->size(), type, [body, cut](size_t, size_t, httplib::DataSink& sink) {
                sink.write(body->data(), cut);
                return false;  // the connection drops after the first `cut` bytes
            });
        } else if (script.chunkDelay > 0ms) {
            auto delay = script.chunkDelay;
            size_t chunk = std::max<size_t>(1, script.chunkSize);
            // cpp-httplib calls this again with the new offset and the remaining length until the
            // body is complete. The first flush sends the head before the first pause, and the
            // second sends each chunk at once; otherwise they would gather and leave together at
            // the end.
            res.set_content_provider(body->size(), type,
                                     [this, body, delay, chunk](size_t offset, size_t length, httplib::DataSink& sink) {
                                         FlushCurrent();
                                         std::this_thread::sleep_for(delay);
                                         if (stopping_) return false;
                                         sink.write(body->data() + offset, std::min(chunk, length));
                                         FlushCurrent();
                                         return true;
                                     });
        } else {
            res.set_content(*body, type);
        }
    }

    std::optional<std::string> Body(const std::string& path, const Script& script) const {
        if (script.body) return script.body;
        // Strips the leading slash: joining `root_` with an absolute path would discard the root.
        std::filesystem::path relative = std::filesystem::path(path).relative_path();
        // A path that climbs with ".." counts as missing and is answered with 404.
        for (auto& part : relative)
            if (part == "..") return std::nullopt;
        return engine::ReadFile(root_ / relative);
    }

    // OpenSSL compares the key with the certificate loaded before it, so a pair that does not
    // match throws here and not in a later handshake.
    static SSL_CTX* MakeTls(const certificates::ServerIdentity& identity) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (!ctx || SSL_CTX_use_certificate_file(ctx, identity.certificateFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, identity.keyFile.c_str(), SSL_FILETYPE_PEM) != 1)
            throw std::runtime_error("content server: cannot load the server certificate");
        return ctx;
    }

    std::filesystem::path root_;
    SSL_CTX* tls_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::atomic<size_t> accepted_{0};
    std::unique_ptr<LoopbackServer> server_;
    std::thread thread_;
    int port_ = 0;
    std::atomic<std::chrono::milliseconds> latency_{0ms};
    // Guards `scripts_` and `log_`. The flag, the counter and the latency are atomics and are used
    // without it.
    mutable std::mutex mutex_;
    std::map<std::string, Script> scripts_;
    std::vector<ServedRequest> log_;
};

ContentServer::ContentServer(std::filesystem::path root) : impl_(std::make_unique<Impl>(std::move(root), nullptr)) {}

ContentServer::ContentServer(std::filesystem::path root, const certificates::ServerIdentity& identity)
    : impl_(std::make_unique<Impl>(std::move(root), &identity)) {}

ContentServer::~ContentServer() = default;

int ContentServer::port() const { return impl_->port_; }

std::string ContentServer::url(const std::string& path) const {
    return impl_->scheme() + "://127.0.0.1:" + std::to_string(impl_->port_) + NormalPath(path);
}

// Replaces the path's whole script; settings of an earlier one are not merged.
void ContentServer::SetScript(const std::string& path, Script script) {
    std::lock_guard lock(impl_->mutex_);
    impl_->scripts_[NormalPath(path)] = std::move(script);
}

void ContentServer::ClearScripts() {
    std::lock_guard lock(impl_->mutex_);
    impl_->scripts_.clear();
}

// Applies to requests that have not yet read the value; a delay already running keeps its length.
void ContentServer::SetLatency(std::chrono::milliseconds latency) { impl_->latency_ = latency; }

// Returns a copy, so the caller can walk through it while new requests are being logged.
std::vector<ServedRequest> ContentServer::requests() const {
    std::lock_guard lock(impl_->mutex_);
    return impl_->log_;
}

size_t ContentServer::Count(const std::string& method, const std::string& path) const {
    std::lock_guard lock(impl_->mutex_);
    std::string normal = NormalPath(path);
    size_t n = 0;
    for (auto& r : impl_->log_) n += r.method == method && r.path == normal;
    return n;
}

size_t ContentServer::connections() const { return impl_->accepted_; }

// Leaves the count of connections as it is; a test that needs a fresh count compares two readings.
void ContentServer::ClearLog() {
    std::lock_guard lock(impl_->mutex_);
    impl_->log_.clear();
}

}  // namespace support
