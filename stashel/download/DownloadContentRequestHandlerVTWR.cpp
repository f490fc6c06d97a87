#include "stashel/download/DownloadContentRequestHandlerVTWR.h"

#include <filesystem>

#include "stashel/core/AssetSettings.h"
#include "stashel/download/DownloadCertificateHandler.h"
#include "stashel/download/Downloader.h"

namespace stashel {

using Result = DownloadRequest::Result;
using Status = DownloadRequest::Status;

void DownloadContentRequestHandlerVTWR::OnStart() {
    _step = Step::GetHeader;
    StartDownload(false);  // the transfer's start has just measured the file
}

std::string DownloadContentRequestHandlerVTWR::SimulationSource() const {
    const std::string& url = _request.content->url;
    std::string protocol = AssetSettings::Protocol();
    return url.starts_with(protocol) ? url.substr(protocol.size()) : url;
}

void DownloadContentRequestHandlerVTWR::StartDownload(bool measure) {
    DownloadContentRequest& t = _request;
    if (WritesFile() && t.content->savePath.empty()) {
        t.Finish(Result::Failed, "No local path for " + t.content->url);
        _step = Step::Ended;
        return;
    }
    // A resume measures the file again: an aborted request may have written more than was counted.
    if (measure) t.downloadedBytes = t.content->GetDownloadedBytes();
    if (Downloader::SimulationMode) {
        t.downloadedBytes = 0;
        std::error_code ec;
        if (std::filesystem::exists(SimulationSource(), ec)) t.downloadSize = t.content->size;
        GetContentRequest(std::nullopt);
    } else if (Downloader::Resumable) {
        GetHeadRequest();
    } else {
        GetContentRequest(std::nullopt);
    }
}

void DownloadContentRequestHandlerVTWR::GetHeadRequest() {
    _header = engine::WebRequest::Head(_request.content->url);
    _header->SendWebRequest();
    _step = Step::GetHeader;
}

bool DownloadContentRequestHandlerVTWR::UpdateHeaderRequest() {
    if (!_header->isDone()) return true;
    DownloadContentRequest& t = _request;
    if (_header->result() != engine::WebRequestResult::Success) {
        t.Finish(Result::Failed, _header->error());
        Release();
        _step = Step::Ended;
        return false;
    }
    auto field = _header->GetResponseHeader("Content-Length");
    std::optional<uint64_t> length = field ? engine::ParseUInt64(*field) : std::nullopt;
    _header.reset();
    t.downloadSize = t.content->size;
    uint64_t onDisk = t.downloadedBytes;
    if (length && *length == onDisk && onDisk == t.content->size && t.content->GetDownloadedBytes() == onDisk &&
        onDisk > 0) {
        OnWholeOnDisk();
        return _step == Step::Verify;
    }
    // A length that is missing or does not parse is unknown: the whole file is fetched and checked.
    GetContentRequest(length);
    return true;
}

void DownloadContentRequestHandlerVTWR::OnWholeOnDisk() {
    _request.BeginVerifyContent("Nothing to download.");
    _step = Step::Verify;
}

void DownloadContentRequestHandlerVTWR::GetContentRequest(std::optional<uint64_t> serverLength) {
    DownloadContentRequest& t = _request;
    _content = engine::WebRequest::Get(t.content->url);
    uint64_t present = t.downloadedBytes;
    // Continue only what the server can continue: a known length beyond the bytes on disk.
    bool resume = DownloadContentRequest::Continues(present, t.downloadSize) && serverLength && present < *serverLength;
    auto file = std::make_unique<engine::DownloadHandlerFile>(
        t.content->savePath, resume ? std::optional<uint64_t>(present) : std::nullopt);
    file->maxLength = t.content->size;  // never more than the expected file
    file->computeMd5 = !t.content->hash.empty();
    if (resume) {
        _content->SetRequestHeader("Range", "bytes=" + std::to_string(present) + "-");
        _resumedFrom = present;
    } else {
        t.downloadedBytes = 0;
        _resumedFrom = 0;
    }
    _content->SetDownloadHandler(std::move(file));
    _content->SetCertificateHandler(std::make_unique<DownloadCertificateHandler>());
    _content->SendWebRequest();
    _lastRequestDownloadedBytes = 0;
    _step = Step::GetContent;
    t.BeganSample();
}

bool DownloadContentRequestHandlerVTWR::UpdateContentRequest() {
    DownloadContentRequest& t = _request;
    if (_resumedFrom > 0 && _content->responseCode() == 200) {
        // The server ignored the range: its whole file replaces the bytes that were counted as present.
        t.downloadedBytes -= std::min<uint64_t>(_resumedFrom, t.downloadedBytes);
        _resumedFrom = 0;
    }
    uint64_t received = _content->downloadedBytes();
    t.OnReceiveBytes(received - _lastRequestDownloadedBytes);
    _lastRequestDownloadedBytes = received;
    if (!_content->isDone()) return true;
    OnContentDone();
    return _step != Step::Ended;
}

void DownloadContentRequestHandlerVTWR::OnContentDone() {
    DownloadContentRequest& t = _request;
    const auto length = t.content->MeasureFile();
    t.downloadedBytes = length.value_or(0);
    t.SetError(_content->error());
    auto* file = dynamic_cast<engine::DownloadHandlerFile*>(_content->downloadHandler());
    std::optional<std::string> written = file ? file->md5() : std::nullopt;
    Release();
    if (written) {
        // The file was hashed whole as it was written (a continued file's first part read back by the writer), so
        // the check ends in this update.
        t.VerifyContentWithHash(*written, length);
        _step = Step::Ended;
        return;
    }
    t.BeginVerifyContent();  // decided at once without a hash to compare; otherwise hashed in the background
    _step = t.status == Status::Completed ? Step::Ended : Step::Verify;
}

bool DownloadContentRequestHandlerVTWR::Update() {
    DownloadContentRequest& t = _request;
    if (_step == Step::Verify) {
        if (t.PollVerification()) return true;
        _step = Step::Ended;
        return false;
    }
    if (t.status == Status::Paused) return true;
    if (t.status != Status::Progressing) return false;
    switch (_step) {
        case Step::GetHeader: return _header ? UpdateHeaderRequest() : false;
        case Step::GetContent: return _content ? UpdateContentRequest() : false;
        default: return false;
    }
}

void DownloadContentRequestHandlerVTWR::OnPause(bool paused) {
    if (_step == Step::Verify || _step == Step::Ended) return;  // nothing on the network to hold
    if (paused) {
        if (_content) _content->Abort();
        if (_header) _header->Abort();
        Release();
    } else {
        StartDownload(true);
    }
}

void DownloadContentRequestHandlerVTWR::OnCancel() { Release(); }

void DownloadContentRequestHandlerVTWR::Stop() { Release(); }

void DownloadContentRequestHandlerVTWR::Release() {
    _header.reset();
    _content.reset();
}

}  // namespace stashel
