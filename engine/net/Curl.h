#pragma once
// What the two network clients share about libcurl: one global initialisation, handles that free themselves, the
// options every transfer gets (protocols, certificate checks, no proxy for loopback) and the reading of a response.
// Internal to engine/.
// Any thread: each handle is used by the one thread that made it (the network thread or a worker).
#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "engine/net/HttpHeaders.h"

namespace engine::curl {

void GlobalInit();

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using Multi = std::unique_ptr<CURLM, MultiDeleter>;
using List = std::unique_ptr<curl_slist, ListDeleter>;

// A new easy handle for `url` limited to `protocols` (curl's list form, e.g. "http,https"), with server
// certificates checked against the authorities of `caFile` (the system's when empty), the error text written to
// `errorBuffer` (CURL_ERROR_SIZE bytes) and redirects followed within http and https.
// With `reuse`, that handle is reset and set up instead of a new one being made: it keeps its buffers, so a busy
// client does not allocate them for each transfer.
Easy NewEasy(const std::string& url, const char* protocols, char* errorBuffer, const std::string& caFile,
             Easy reuse = nullptr);

// The head of the last response of the transfer.
HttpHeaders ResponseHeaders(CURL* easy);
long ResponseCode(CURL* easy);

// The error text of a failed transfer: curl's detailed message when it wrote one.
std::string ErrorText(CURLcode code, const char* errorBuffer);

// Watches a transfer for a stall: fewer than `kBytes` bytes (head and body) received within the stall time. A
// server that trickles a byte now and then would otherwise hold its request for ever; the time starts again each
// time that many have come. Used by the one thread that drives the transfer.
class StallWatch {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr size_t kBytes = 1024;

    void Restart(Clock::time_point now) {
        since_ = now;
        bytes_ = 0;
    }
    void Received(size_t bytes, Clock::time_point now) {
        bytes_ += bytes;
        if (bytes_ >= kBytes) Restart(now);
    }
    Clock::time_point since() const { return since_; }
    bool Stalled(Clock::time_point now, Clock::duration stall) const { return now - since_ > stall; }
    // The error text of a transfer that stalled for `stall`.
    std::string Text(Clock::duration stall) const;

private:
    Clock::time_point since_{};
    size_t bytes_ = 0;
};

// Whether a received header line is a status line ("HTTP/1.1 200 OK"); `line` keeps its line end.
bool IsStatusLine(const char* line, size_t size);
std::string TrimLine(const char* line, size_t size);

}  // namespace engine::curl
