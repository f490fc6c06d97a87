#include "tools/devserver/DevServer.h"

#include <httplib.h>
#include <openssl/evp.h>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "tools/certificates/LoopbackAuthority.h"

namespace fs = std::filesystem;

namespace devserver {
namespace {

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    return engine::ToHex(digest, length);
}

// A file of `folder` named by the rest of an address: one or more plain segments, nothing that leaves the folder.
std::optional<fs::path> Inside(const fs::path& folder, const std::string& rest) {
    if (folder.empty() || rest.empty() || rest.find('\\') != std::string::npos ||
        rest.find('\0') != std::string::npos)
        return std::nullopt;
    fs::path path = folder;
    std::size_t start = 0;
    while (start <= rest.size()) {
        const std::size_t end = std::min(rest.find('/', start), rest.size());
        const std::string segment = rest.substr(start, end - start);
        if (segment.empty() || segment == "." || segment == "..") return std::nullopt;
        path /= segment;
        start = end + 1;
    }
    return path;
}

// The start of a "Range: bytes=N-" header; none for any other form. A start too large for 64 bits counts as past
// every end.
std::optional<std::uint64_t> RangeStart(const httplib::Request& req) {
    const std::string range = req.get_header_value("Range");
    if (range.rfind("bytes=", 0) != 0 || range.size() < 8 || range.back() != '-' ||
        range.find_first_not_of("0123456789", 6) != range.size() - 1)
        return std::nullopt;
    const std::string digits = range.substr(6, range.size() - 7);
    if (digits.size() > 19) return UINT64_MAX;
    return std::stoull(digits);
}

engine::Json ReadJson(const fs::path& file, engine::Json fallback) {
    auto text = engine::ReadFile(file);
    if (!text) return fallback;
    engine::Json json = engine::Json::parse(*text, nullptr, false);
    return json.is_discarded() ? fallback : json;
}

}  // namespace

class DevServer::Impl {
public:
    explicit Impl(DevServerOptions options) : options_(std::move(options)) {
        fs::create_directories(options_.state);
        authority_ = std::make_unique<certificates::LoopbackAuthority>(options_.state, "tazu-devserver-ca");
        const certificates::ServerIdentity identity = authority_->Issue("tazu-devserver");
        https_ = std::make_unique<httplib::SSLServer>(identity.certificateFile.c_str(), identity.keyFile.c_str());
        if (!https_->is_valid()) throw std::runtime_error("tazu-devserver: the HTTPS listener has no valid certificate");
        http_ = std::make_unique<httplib::Server>();
        for (httplib::Server* server : {http_.get(), static_cast<httplib::Server*>(https_.get())}) {
            // Each kept-alive connection holds a thread: enough of them for every client's transfers at once.
            // cpp-httplib takes ownership of the queue it is handed.
            server->new_task_queue = [] { return new httplib::ThreadPool(64); };
            // The head and the body leave in separate writes; without this each answer waits on a delayed ACK.
            server->set_tcp_nodelay(true);
            Route(*server);
        }
        httpPort_ = Bind(*http_, options_.httpPort);
        httpsPort_ = Bind(*https_, options_.httpsPort);
        threads_.emplace_back([this] { http_->listen_after_bind(); });
        threads_.emplace_back([this] { https_->listen_after_bind(); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((!http_->is_running() || !https_->is_running()) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!http_->is_running() || !https_->is_running()) throw std::runtime_error("tazu-devserver: does not listen");
    }

    ~Impl() {
        http_->stop();
        https_->stop();
        for (auto& thread : threads_) thread.join();
    }

    std::string Address(bool secure) const {
        return std::string(secure ? "https" : "http") + "://127.0.0.1:" + std::to_string(secure ? httpsPort_ : httpPort_);
    }
    fs::path caFile() const { return authority_->certificateFile(); }

    std::atomic<std::uint64_t> configAnswers{0}, contentAnswers{0};

private:
    static int Bind(httplib::Server& server, int port) {
        const int bound = port > 0 ? (server.bind_to_port("127.0.0.1", port) ? port : -1)
                                   : server.bind_to_any_port("127.0.0.1");
        if (bound <= 0) throw std::runtime_error("tazu-devserver: cannot bind to 127.0.0.1:" + std::to_string(port));
        return bound;
    }

    void Route(httplib::Server& server) {
        server.Get("/configuration/appConfig", [this](const httplib::Request&, httplib::Response& res) {
            ++configAnswers;
            const engine::Json reply = ReadJson(options_.config / "appConfig.json",
                                                {{"result", 0}, {"data", {{"isShowDemo", 0}, {"showChannel", engine::Json::array()}}}});
            res.set_content(reply.dump(), "application/json");
        });
        server.Get("/configuration/hotUpdate", [this](const httplib::Request&, httplib::Response& res) {
            if (FailThisAnswer(res)) return;
            res.set_content(HotUpdateReply().dump(), "application/json");
        });
        server.Get(R"(/cdn/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            ServeFile(options_.content, req.matches[1], req, res);
        });
        server.Get(R"(/panels/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            if (options_.panel.empty() || req.matches[1] != options_.panel.filename().string()) {
                res.status = 404;
                return;
            }
            ServeFile(options_.panel.parent_path(), req.matches[1], req, res);
        });
    }

    bool FailThisAnswer(httplib::Response& res) {
        ++configAnswers;
        if (hotUpdateAnswers_++ >= std::max(0, options_.failFirst)) return false;
        res.status = 500;
        res.set_content(R"({"result": 500, "rmsg": "failing on purpose"})", "application/json");
        return true;
    }

    // 1. The reply file's record, "result" 0 unless it says otherwise.
    // 2. The addresses and the version file's name, MD5 and size from the published folder as it is now, so that
    //    a set published while the service runs is offered at once.
    engine::Json HotUpdateReply() const {
        engine::Json reply = ReadJson(options_.config / "hotUpdate.json", engine::Json::object());
        if (!reply.is_object()) reply = engine::Json::object();
        if (!reply.contains("result")) reply["result"] = 0;
        engine::Json& data = reply["data"];
        if (!data.is_object()) data = engine::Json::object();
        const std::string base = Address(options_.contentOverHttps);
        data["downloadURL"] = base + "/cdn";
        const std::string bytes = engine::ReadFile(options_.content / "versions.json").value_or("");
        data["file"] = "versions.json";
        data["hash"] = Md5Hex(bytes);
        data["size"] = bytes.size();
        if (!data.contains("hotUpdateVersion")) data["hotUpdateVersion"] = "1.0.2";
        if (options_.forceUpdate >= 0) data["forceUpdate"] = options_.forceUpdate;
        if (!data.contains("forceUpdate")) data["forceUpdate"] = 0;
        data["panelURL"] = options_.panel.empty() ? "" : base + "/panels/" + options_.panel.filename().string();
        return reply;
    }

    void ServeFile(const fs::path& folder, const std::string& rest, const httplib::Request& req,
                   httplib::Response& res) {
        const std::optional<fs::path> path = Inside(folder, rest);
        std::optional<std::string> read = path ? engine::ReadFile(*path) : std::nullopt;
        if (!read || fs::is_directory(*path)) {
            res.status = 404;
            return;
        }
        ++contentAnswers;
        auto body = std::make_shared<std::string>(std::move(*read));
        // A range that starts at or past the end holds none of the file's bytes (the library would answer it with
        // a 206 of a backwards range).
        const std::optional<std::uint64_t> start = RangeStart(req);
        if (req.method != "HEAD" && start && *start >= body->size()) {
            const_cast<httplib::Request&>(req).ranges.clear();
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
            return;
        }
        if (req.method == "HEAD" || (options_.slowMs <= 0 && options_.cutAfter < 0)) {
            res.set_content(*body, "application/octet-stream");  // the library answers ranges and HEAD from it
            return;
        }
        // Slow or cut bodies are sent by us; a range start is honoured.
        const_cast<httplib::Request&>(req).ranges.clear();
        std::size_t from = 0;
        if (start) {
            from = static_cast<std::size_t>(*start);
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(body->size() - 1) +
                                                "/" + std::to_string(body->size()));
        }
        const bool cut = options_.cutAfter >= 0 && cutBodies_++ < options_.cutFirst;
        const std::uint64_t limit = cut ? static_cast<std::uint64_t>(options_.cutAfter) : UINT64_MAX;
        const int slow = options_.slowMs;
        const std::uint64_t chunk = std::max<std::uint64_t>(1, options_.chunkBytes);
        res.set_content_provider(body->size() - from, "application/octet-stream",
                                 [body, from, limit, slow, chunk](std::size_t offset, std::size_t length,
                                                                  httplib::DataSink& sink) {
                                     if (offset >= limit) return false;  // the connection drops here
                                     if (slow > 0) std::this_thread::sleep_for(std::chrono::milliseconds(slow));
                                     const std::size_t n = static_cast<std::size_t>(
                                         std::min<std::uint64_t>({chunk, length, limit - offset}));
                                     return sink.write(body->data() + from + offset, n);
                                 });
    }

    DevServerOptions options_;
    std::unique_ptr<certificates::LoopbackAuthority> authority_;
    std::unique_ptr<httplib::Server> http_;
    std::unique_ptr<httplib::SSLServer> https_;
    int httpPort_ = 0, httpsPort_ = 0;
    std::vector<std::thread> threads_;
    std::atomic<int> cutBodies_{0};
    std::atomic<int> hotUpdateAnswers_{0};
};

DevServer::DevServer(DevServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}
DevServer::~DevServer() = default;
std::string DevServer::httpAddress() const { return impl_->Address(false); }
std::string DevServer::httpsAddress() const { return impl_->Address(true); }
fs::path DevServer::caFile() const { return impl_->caFile(); }
std::uint64_t DevServer::configAnswers() const { return impl_->configAnswers; }
std::uint64_t DevServer::contentAnswers() const { return impl_->contentAnswers; }

}  // namespace devserver
