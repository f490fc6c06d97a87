#pragma once
// A web request of the player: a GET or HEAD of an http or https address (libcurl's multi interface), or a read of a
// local file given by its path or a file:// address. Once sent it runs in the background of the frame loop: the
// player advances every request at the start of each frame, never blocking the frame, and a routine can wait for it.
// Its body goes to a download handler (kept in memory unless another is set); a file receiver writes off the main
// thread, and the request is done once the file is. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/DownloadHandler.h"
#include "engine/HttpHeaders.h"
#include "engine/Routine.h"

namespace engine {

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

std::string_view WebRequestResultName(WebRequestResult result);

// A hook on the server's certificate of an https request. It is asked only about certificates that the normal
// checks (chain to a trusted authority, host name, dates) have accepted; answering false refuses the connection.
class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    virtual bool ValidateCertificate(const std::vector<unsigned char>& certificateData) = 0;
};

class WebRequest final : public IWaitable {
public:
    WebRequest(std::string url, std::string method);
    ~WebRequest() override;  // a running request stops
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    static std::unique_ptr<WebRequest> Get(std::string url);
    static std::unique_ptr<WebRequest> Head(std::string url);

    const std::string& url() const;
    const std::string& method() const;

    // Seconds the whole request may take; 0: no limit (the stall time-out still applies).
    int timeout = 0;

    // Sets (or replaces, by name without regard to case) a header; refused, with false, when the name is not a token
    // or the value holds CR, LF or NUL.
    bool SetRequestHeader(const std::string& name, const std::string& value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;

    void SetDownloadHandler(std::unique_ptr<DownloadHandler> handler);
    DownloadHandler* downloadHandler() const;
    void SetCertificateHandler(std::unique_ptr<CertificateHandler> handler);

    // Starts the request; a second call does nothing.
    void SendWebRequest();
    // Stops a running request: it is done, as a connection error "Request aborted".
    void Abort();
    // Aborts and releases the handlers.
    void Dispose();

    bool isDone() const;
    WebRequestResult result() const;
    const std::string& error() const;
    long responseCode() const;
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    const HttpHeaders& GetResponseHeaders() const;
    // Body bytes received so far.
    uint64_t downloadedBytes() const;
    // Share of the body received: 0 while its length is unknown, 1 once done.
    float downloadProgress() const;

    bool MoveNext() override { return !isDone(); }

    // Advances every running request; the player runs it at the start of each frame. With `waitSeconds` > 0 it first
    // waits up to that long for network activity (a moment when no request runs); a blocking wait calls it in a loop.
    static void Pump(double waitSeconds = 0);
    // Blocks the calling thread (the main thread) until this request is done, keeping every request moving.
    void WaitForCompletion();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace engine
