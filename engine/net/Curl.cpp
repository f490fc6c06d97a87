/*
 * Sets up libcurl handles with one common set of options and reads back what a transfer gave:
 * headers, status code and error text. NewEasy makes sure the global initialisation has run, then
 * configures a fresh or reused handle. The remaining functions work on the finished head, on
 * single header lines, or on the byte count of a stalled transfer.
 */
#include "engine/net/Curl.h"

#include <cstdio>
#include <cstring>
#include <strings.h>
#include <mutex>


namespace engine::curl {

// Threads that arrive during the first call wait until it is done, so none goes on with libcurl
// half initialised.
void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Easy NewEasy(const std::string& url, const char* protocols, char* errorBuffer, const std::string& caFile,
             Easy reuse) {
    GlobalInit();
    Easy easy = std::move(reuse);
    // A reset drops the options of the previous transfer but keeps live connections and caches, so
    // every option has to be set again below.
    if (easy)
        curl_easy_reset(easy.get());
    else
        easy.reset(curl_easy_init());
    CURL* h = easy.get();
    // Emptied first so that ErrorText can tell whether libcurl wrote a message. Libcurl keeps the
    // pointer, so the buffer must outlive the handle's use of it.
    errorBuffer[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    // A redirect never takes an encrypted request onto a plain connection.
    bool secure = url.size() >= 8 && strncasecmp(url.c_str(), "https://", 8) == 0;
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 32L);
    // Keeps libcurl from using signals for timeouts, which is needed when transfers run on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
    // Loopback never goes through a proxy that the environment may name.
    curl_easy_setopt(h, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 65536L);
    return easy;
}

HttpHeaders ResponseHeaders(CURL* easy) {
    HttpHeaders headers;
    curl_header* previous = nullptr;
    // The -1 selects the last request of the transfer, so headers of earlier redirect answers are
    // left out.
    while (curl_header* h = curl_easy_nextheader(easy, CURLH_HEADER, -1, previous)) {
        headers[h->name] = h->value;  // of a repeated name the last one counts
        previous = h;
    }
    return headers;
}

// Gives 0 when no response code was received.
long ResponseCode(CURL* easy) {
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    return code;
}

std::string ErrorText(CURLcode code, const char* errorBuffer) {
    if (code == CURLE_OPERATION_TIMEDOUT) return "Request timeout";
    if (errorBuffer && errorBuffer[0]) return errorBuffer;
    return curl_easy_strerror(code);
}

// `bytes_` counts since the last restart and stays below `kBytes`, because Received starts over on
// reaching it. The "%g" format prints 30 seconds as "30" and 2500 ms as "2.5".
std::string StallWatch::Text(Clock::duration stall) const {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", std::chrono::duration<double>(stall).count());
    if (bytes_ == 0) return std::string("No data received for ") + seconds + " seconds";
    return "Only " + std::to_string(bytes_) + " bytes received in " + seconds + " seconds";
}

// The size is tested first because `line` need not end in a NUL and may be shorter than five
// bytes.
bool IsStatusLine(const char* line, size_t size) { return size >= 5 && std::memcmp(line, "HTTP/", 5) == 0; }

// Only line ends are cut, not spaces; the blank line that closes a head becomes an empty string.
std::string TrimLine(const char* line, size_t size) {
    while (size > 0 && (line[size - 1] == '\r' || line[size - 1] == '\n')) --size;
    return std::string(line, size);
}

}  // namespace engine::curl
