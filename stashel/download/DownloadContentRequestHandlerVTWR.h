#pragma once
// Fetches a file through the engine's web request: a length request (HEAD) first, then a body request (GET) that
// continues a partly present file with a "Range" header, then the check of the file, whose MD5 is computed off the
// main thread. The default transport.
#include <memory>
#include <optional>

#include "engine/net/WebRequest.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadContentRequestHandler.h"

namespace stashel {

class DownloadContentRequestHandlerVTWR : public DownloadContentRequestHandler {
public:
    enum class Step { GetHeader = 0, GetContent = 1, Ended = 2, Verify = 3 };

    explicit DownloadContentRequestHandlerVTWR(DownloadContentRequest& request) : _request(request) {}

    void OnStart() override;
    void OnPause(bool paused) override;
    bool Update() override;
    void OnCancel() override;
    void Stop() override;

    DownloadContentRequest& _request;
    std::unique_ptr<engine::WebRequest> _header;
    std::unique_ptr<engine::WebRequest> _content;
    uint64_t _lastRequestDownloadedBytes = 0;
    Step _step = Step::GetHeader;

protected:
    // `measure`: take the bytes on disk anew (a resume) rather than as the transfer's start counted them.
    void StartDownload(bool measure);
    void GetHeadRequest();
    bool UpdateHeaderRequest();
    // The body request; `serverLength` is the length that the length request reported, when it did.
    virtual void GetContentRequest(std::optional<uint64_t> serverLength);
    bool UpdateContentRequest();
    // The body request is done: the transfer's outcome.
    virtual void OnContentDone();
    // The length request found the expected file whole on disk.
    virtual void OnWholeOnDisk();
    // Whether the strategy writes the content's local file (and so needs its path).
    virtual bool WritesFile() const { return true; }
    void Release();
    // The local source of a simulated transfer.
    std::string SimulationSource() const;

    uint64_t _resumedFrom = 0;  // bytes on disk that the body request continues
};

}  // namespace stashel
