#pragma once
// A web request of the player: a GET or HEAD of an http or https address, or a read of a local file given by its path
// or a file:// address. Once sent it runs on the player's network thread (WebTransport.h): it goes on the wire at
// once, its body goes to its download handler on that thread (kept in memory unless another is set; a file receiver
// writes through a background writer), and the main thread only reads its state, so no frame waits on the network.
// The request is done once its receiver has finished (a file is written out). A routine can wait for it; the wait
// lasts at least into the next frame.
// Main thread only; a running player is needed to send one. Set headers, handlers and `timeout` before sending; read
// the download handler only once the request is done.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/net/DownloadHandler.h"
#include "engine/net/HttpHeaders.h"
#include "engine/Routine.h"

namespace engine {

class WebTransport;

enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

std::string_view WebRequestResultName(WebRequestResult result);

// A hook on the server's certificate of an https request. It is asked only about certificates that the normal
// checks (chain to a trusted authority, host name, dates) have accepted; answering false refuses the connection.
// A hook that may refuse is asked in a handshake of the request's own (no connection or session of another request
// is taken); a hook that accepts whatever the normal checks accept lets the request take a kept connection.
class CertificateHandler {
public:
    virtual ~CertificateHandler() = default;
    virtual bool ValidateCertificate(const std::vector<unsigned char>& certificateData) = 0;
    virtual bool MayRefuseWhatTheNormalChecksAccept() const { return true; }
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

    // Sets (or replaces, by name without regard to case) a header; refused, with false, when the name is not a token,
    // the value holds CR, LF or NUL, or the request was sent. An empty value is sent as an empty header.
    bool SetRequestHeader(const std::string& name, const std::string& value);
    std::optional<std::string> GetRequestHeader(std::string_view name) const;

    void SetDownloadHandler(std::unique_ptr<DownloadHandler> handler);
    DownloadHandler* downloadHandler() const;
    void SetCertificateHandler(std::unique_ptr<CertificateHandler> handler);

    // Starts the request; a second call does nothing.
    void SendWebRequest();
    // Stops a running request: it is done at once, as a connection error "Request aborted". What its receiver had
    // taken is still written out in the background (a later request of the same file comes after it).
    void Abort();
    void Dispose();  // the same as Abort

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

    // A routine waiting for the request goes on in a later frame than the one that sent it, never in the same
    // call: how soon a loopback answer beats the main thread to its wait must not change what runs when.
    bool MoveNext() override;

    // Blocks the main thread until some web request has moved on or `seconds` have passed: the wait of a loop that
    // waits for network work without frames.
    static void WaitForActivity(double seconds);
    // Blocks the main thread until this request is done (the network thread keeps every request moving).
    void WaitForCompletion();

    struct State;

private:
    std::shared_ptr<State> state_;  // shared with the network thread
    std::weak_ptr<WebTransport> transport_;
};

}  // namespace engine
