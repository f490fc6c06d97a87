#include "stashel/download/DownloadContentRequestHandlerHWR.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/io/DataFolders.h"
#include "engine/io/Files.h"
#include "engine/net/HttpHeaders.h"
#include "engine/net/NetworkSettings.h"
#include "stashel/core/AssetSettings.h"
#include "stashel/download/Downloader.h"

namespace stashel {
namespace {

using Result = DownloadRequest::Result;
using Status = DownloadRequest::Status;

struct FileCloser {
    void operator()(FILE* file) const {
        if (file) std::fclose(file);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

}  // namespace

DownloadContentRequestHandlerHWR::DownloadContentRequestHandlerHWR(DownloadContentRequest& request)
    : _request(request), _readBuffer(bufferSize) {}

DownloadContentRequestHandlerHWR::~DownloadContentRequestHandlerHWR() { Stop(); }

void DownloadContentRequestHandlerHWR::OnStart() {
    // One worker per start; an earlier one has ended (or was cancelled) and is joined first.
    _thread.Join();
    DownloadContentRequest& t = _request;
    // A file no shorter than the listed size cannot be continued: it is fetched anew from its first byte.
    if (!DownloadContentRequest::Continues(t.downloadedBytes, t.content->size)) t.downloadedBytes = 0;
    const std::string& url = t.content->url;
    const std::string protocol = AssetSettings::Protocol();
    run_ = {.transfer = {.url = url,
                         .offset = t.downloadedBytes,
                         .username = Username,
                         .password = Password,
                         .caFile = engine::NetworkSettings::caFile,
                         .stallTimeoutSeconds = engine::NetworkSettings::stallTimeoutSeconds},
            .simulation = Downloader::SimulationMode,
            .simulationSource = url.starts_with(protocol) ? url.substr(protocol.size()) : url};
    running_ = true;
    _thread.Start([this] { Downloading(); });
}

void DownloadContentRequestHandlerHWR::OnPause(bool paused) {
    // The worker sees the pause itself before each read. A transfer paused before it ever started has no worker to
    // resume, so resuming starts one.
    if (!paused && !running_ && _request.status == Status::Progressing) OnStart();
}

bool DownloadContentRequestHandlerHWR::Update() {
    return _request.status == Status::Progressing || _request.status == Status::Paused;
}

void DownloadContentRequestHandlerHWR::OnCancel() { _thread.Cancel(); }

void DownloadContentRequestHandlerHWR::Stop() {
    if (!running_) return;
    if (_request.status != Status::Completed) _thread.Cancel();
    _thread.Join();
    running_ = false;
}

bool DownloadContentRequestHandlerHWR::cancelled() const {
    return _request.result == Result::Cancelled || _thread.cancelled();
}

// The failure becomes the transfer's error; the check of the file then fails it (and drops a file that reached the
// expected length, which could otherwise pass for complete later).
void DownloadContentRequestHandlerHWR::Fail(const std::string& message) {
    if (!cancelled()) _request.SetError(message);
}

void DownloadContentRequestHandlerHWR::Downloading() {
    DownloadContentRequest& t = _request;
    try {
        const std::string& url = t.content->url;
        if (t.content->savePath.empty())
            Fail("No local path for " + url);
        else if (run_.simulation)
            DownloadingSimulation();
        else if (url.starts_with("http"))
            DownloadingHttp();
        else if (url.starts_with("ftp"))
            DownloadingFtp();
    } catch (const std::exception& e) {
        Fail(e.what());
    }
    if (t.result == Result::Default && !cancelled()) t.VerifyContent();
}

FILE* DownloadContentRequestHandlerHWR::OpenFile(bool append, std::string* error) {
    int fd = engine::DataFolders::OpenForWriting(_request.content->savePath, append, error);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, append ? "ab" : "wb");
    if (!file) {
        if (error) *error = "Cannot open " + _request.content->savePath + ": " + std::strerror(errno);
        ::close(fd);
    }
    return file;
}

void DownloadContentRequestHandlerHWR::DownloadingHttp() {
    DownloadContentRequest& t = _request;
    uint64_t offset = run_.transfer.offset;
    engine::TransferOptions options = run_.transfer;
    options.username.clear();  // the log-in is FTP's
    options.password.clear();
    if (!_thread.Open(options)) {
        if (cancelled()) return;
        if (_thread.responseCode == 416 && t.downloadSize == 0) {
            // Nothing left to send from that offset: what is on disk is checked like any finished file.
            t.downloadSize = t.content->size;
            t.VerifyContent();
            return;
        }
        return Fail(_thread.error);
    }
    if (offset > 0 && _thread.responseCode == 206) {
        auto start = engine::ContentRangeStart(_thread.responseHeaders["Content-Range"]);
        if (start != offset)
            return Fail("Partial answer starts at byte " + (start ? std::to_string(*start) : std::string("?")) +
                        ", the file holds " + std::to_string(offset) + " bytes");
    } else if (offset > 0) {
        // A whole answer to a ranged request replaces the file from its first byte.
        offset = 0;
        t.downloadedBytes = 0;
    }
    ReceiveBody(offset > 0);
}

void DownloadContentRequestHandlerHWR::DownloadingFtp() {
    if (!_thread.Open(run_.transfer)) return Fail(_thread.error);
    ReceiveBody(run_.transfer.offset > 0);
}

void DownloadContentRequestHandlerHWR::ReceiveBody(bool append) {
    DownloadContentRequest& t = _request;
    std::string error;
    File file(OpenFile(append, &error));
    if (!file) return Fail(error);
    t.downloadSize = t.content->size;
    OnReceiveData([this](char* buffer, size_t size) { return _thread.Read(buffer, size); }, file.get());
}

void DownloadContentRequestHandlerHWR::DownloadingSimulation() {
    DownloadContentRequest& t = _request;
    const std::string& source = run_.simulationSource;
    File input(std::fopen(source.c_str(), "rb"));
    if (!input) return Fail("File not exist.");
    uint64_t offset = run_.transfer.offset;
    std::string error;
    File file(OpenFile(offset > 0, &error));
    if (!file) return Fail(error);
    if (std::fseek(input.get(), static_cast<long>(offset), SEEK_SET) != 0) return Fail("Cannot read " + source);
    t.downloadSize = t.content->size;
    OnReceiveData(
        [&input](char* buffer, size_t size) -> long long {
            size_t n = std::fread(buffer, 1, size, input.get());
            return n == 0 && std::ferror(input.get()) ? -1 : static_cast<long long>(n);
        },
        file.get());
}

void DownloadContentRequestHandlerHWR::OnReceiveData(const Reader& read, FILE* file) {
    DownloadContentRequest& t = _request;
    t.BeganSample();
    for (;;) {
        if (t.downloadedBytes >= t.downloadSize) break;
        while (t.status == Status::Paused && !cancelled()) {
            t.bandwidth = 0;
            _thread.Sleep(0.02);
        }
        if (cancelled()) return;
        size_t want = static_cast<size_t>(std::min<uint64_t>(bufferSize, t.downloadSize - t.downloadedBytes));
        long long n = read(_readBuffer.data(), want);
        if (n < 0) return Fail(_thread.error.empty() ? "Read failed" : _thread.error);
        if (n == 0) break;
        if (std::fwrite(_readBuffer.data(), 1, static_cast<size_t>(n), file) != static_cast<size_t>(n))
            return Fail(engine::WriteErrorText(t.content->savePath, errno));
        t.OnReceiveBytes(static_cast<uint64_t>(n));
    }
    if (std::fflush(file) != 0) return Fail(engine::WriteErrorText(t.content->savePath, errno));
    // Reads stop at the expected size; a source with more to give is not the expected file.
    if (t.downloadedBytes >= t.downloadSize && !cancelled()) {
        char probe;
        if (read(&probe, 1) > 0) Fail("Received more than the expected " + std::to_string(t.downloadSize.load()) + " bytes");
    }
}

}  // namespace stashel
