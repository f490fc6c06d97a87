#pragma once
// A content server for tests and benchmarks: HTTP, or HTTPS with a test authority's certificate, on 127.0.0.1 at a
// free port, serving the files of a folder. It logs every request (method, path, Range) and answers each address as
// scripted: the HEAD length present, missing or wrong; ranges honoured, ignored (a whole 200) or refused (416); the
// connection dropped after some body bytes; a slow or stalled body; a chunked body or a lying length; error statuses;
// an ETag. Each response leaves in
// one write (a slow body excepted), so the client never waits on the network stack between head and body.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/certificates/LoopbackAuthority.h"

namespace support {

struct ServedRequest {
    std::string method;
    std::string path;
    std::string range;  // the "Range" header, empty when none
    // Every header line as received, in order, empty values included.
    std::vector<std::pair<std::string, std::string>> headers;
};

struct Script {
    enum class HeadLength { Present, Missing, Wrong };
    enum class Ranges { Honour, Ignore, Refuse };
    HeadLength headLength = HeadLength::Present;
    uint64_t wrongLength = 0;  // what a wrong HEAD length says
    Ranges ranges = Ranges::Honour;
    std::optional<size_t> closeAfter;    // drop the connection after this many body bytes
    std::chrono::milliseconds chunkDelay{0};  // a slow body: a pause before each chunk
    size_t chunkSize = 1024;
    bool stall = false;  // the head of a GET, then nothing until the server stops
    std::optional<size_t> stallAfter;  // the head and this many body bytes, then nothing until the server stops
    int headStatus = 0;  // answer HEAD with this status instead
    int getStatus = 0;   // answer GET with this status (and an error page) instead
    std::string etag;
    std::optional<std::string> body;  // served in place of the file
    bool chunked = false;             // the GET body in chunks of `chunkSize`, without a "Content-Length"
    std::optional<uint64_t> announce;  // a "Content-Length" that lies: this many bytes announced, the body sent as it
                                       // is, then the connection drops
    std::string redirectTo;           // answer every method with "302 Found" to this address instead
};

class ContentServer {
public:
    explicit ContentServer(std::filesystem::path root);
    ContentServer(std::filesystem::path root, const certificates::ServerIdentity& identity);
    ~ContentServer();
    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    int port() const;
    // The address of a served path ("a/b.bin" or "/a/b.bin").
    std::string url(const std::string& path = "") const;

    void SetScript(const std::string& path, Script script);
    void ClearScripts();
    // Added before every answer (a mobile network's round trip).
    void SetLatency(std::chrono::milliseconds latency);

    std::vector<ServedRequest> requests() const;
    // Requests of one method ("GET", "HEAD") for one path.
    size_t Count(const std::string& method, const std::string& path) const;
    void ClearLog();
    // The connections accepted so far, closed ones included.
    size_t connections() const;

    class Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace support
