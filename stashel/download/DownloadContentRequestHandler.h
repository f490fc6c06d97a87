#pragma once
// The transfer strategy of one DownloadContentRequest, for the transfer's whole life (retries included). The
// downloader calls it on the main thread; a strategy ends the transfer by setting its outcome.
namespace stashel {

class DownloadContentRequestHandler {
public:
    virtual ~DownloadContentRequestHandler() = default;
    // Begins (or begins anew) the transfer.
    virtual void OnStart() = 0;
    // The transfer has just been paused (true) or resumed (false); its status is already set.
    virtual void OnPause(bool paused) = 0;
    // Advances; true while the strategy still works.
    virtual bool Update() = 0;
    // The transfer has just been cancelled: stop and release.
    virtual void OnCancel() = 0;
    // Waits until no work of an earlier start is left running (a worker thread, a file check), before the transfer
    // is reset for a new start or let go.
    virtual void Stop() {}
};

}  // namespace stashel
