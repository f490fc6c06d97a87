#pragma once
// Fetches a file on a worker thread of its own, over HTTP(S) or FTP: a partly present file is continued with an
// HTTP range or an FTP restart offset, read in chunks of `bufferSize` bytes, never past the expected size, and the
// worker checks the file itself. Cancel stops the worker at once, also inside a blocking connect or read; the
// worker is joined before a new start and when the strategy goes. The strategy's calls come from the main thread;
// the worker touches the transfer only through its atomic fields and locked outcome (DownloadRequest.h).
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/WorkerTransfer.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadContentRequestHandler.h"
#include "stashel/download/Downloader.h"

namespace stashel {

class DownloadContentRequestHandlerHWR : public DownloadContentRequestHandler {
public:
    static constexpr size_t bufferSize = 10240;
    // FTP log-in; anonymous while Username is empty. Settings of the asset system's runtime.
    static inline std::string& Username = Downloader::State().Username;
    static inline std::string& Password = Downloader::State().Password;

    explicit DownloadContentRequestHandlerHWR(DownloadContentRequest& request);
    ~DownloadContentRequestHandlerHWR() override;

    void OnStart() override;
    void OnPause(bool paused) override;
    bool Update() override;
    void OnCancel() override;
    void Stop() override;

    DownloadContentRequest& _request;
    std::vector<char> _readBuffer;
    engine::WorkerTransfer _thread;

private:
    using Reader = std::function<long long(char*, size_t)>;
    // The whole work of one start, on the worker.
    void Downloading();
    void DownloadingHttp();
    void DownloadingFtp();
    void DownloadingSimulation();
    // The opened answer's body into the local file.
    void ReceiveBody(bool append);
    // Opens the local file, never through a link: appending after its bytes when `append`, else created or emptied.
    FILE* OpenFile(bool append, std::string* error);
    void OnReceiveData(const Reader& read, FILE* file);
    void Fail(const std::string& message);
    bool cancelled() const;

    bool running_ = false;  // a worker was started and has not been joined (main thread)
    // What the worker of the current start transfers, read from the main thread's settings when it starts; the
    // worker reads only this.
    struct Run {
        engine::TransferOptions transfer;
        bool simulation = false;
        std::string simulationSource;  // the local file that a simulated transfer copies
    };
    Run run_;
};

}  // namespace stashel
