#include "stashel/download/DownloadRequest.h"

#include <chrono>

namespace stashel {
namespace {

double SteadyMilliseconds() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

double (*DownloadRequest::NowMilliseconds)() = SteadyMilliseconds;

std::string DownloadRequest::error() const {
    std::lock_guard guard(lock_);
    return error_;
}

void DownloadRequest::SetError(std::string text) {
    std::lock_guard guard(lock_);
    error_ = std::move(text);
}

void DownloadRequest::Reset() {
    std::lock_guard guard(lock_);
    result = Result::Default;
    status = Status::Wait;
    error_.clear();
    downloadedBytes = 0;
    downloadSize = 0;
}

void DownloadRequest::SetResult(Result value, std::string message) {
    std::lock_guard guard(lock_);
    result = value;
    error_ = std::move(message);
    status = value == Result::Default ? Status::Wait : Status::Completed;
}

bool DownloadRequest::Finish(Result value, std::string message) {
    std::lock_guard guard(lock_);
    if (result == Result::Cancelled) return false;
    result = value;
    error_ = std::move(message);
    status = Status::Completed;  // last: whoever sees Completed sees the outcome
    return true;
}

void DownloadRequest::Cancel() {
    {
        std::lock_guard guard(lock_);
        result = Result::Cancelled;
        error_ = "User cancelled.";
        status = Status::Completed;
    }
    OnCancel();
}

void DownloadRequest::Pause() {
    {
        std::lock_guard guard(lock_);  // a worker's amount in flight then sees the pause and leaves the rate at 0
        if (status == Status::Paused || status == Status::Completed) return;  // an ended download holds nothing
        bandwidth = 0;
        status = Status::Paused;
    }
    OnPause(true);
}

void DownloadRequest::UnPause() {
    {
        // Under the lock, so that a worker's end that lands meanwhile (Completed) is never overwritten.
        std::lock_guard guard(lock_);
        if (status != Status::Paused) return;
        status = Status::Progressing;
    }
    OnPause(false);
}

void DownloadRequest::BeganSample() {
    bandwidth = 0;
    _lastDownloadedBytes = 0;
    _bandwidthSampleTime = NowMilliseconds();
}

double DownloadRequest::GetRealtimeSinceBeganSample() const { return NowMilliseconds() - _bandwidthSampleTime; }

void DownloadRequest::OnReceiveBytes(uint64_t count) {
    std::lock_guard guard(lock_);
    if (result == Result::Cancelled) return;  // a cancelled transfer keeps what it shows
    downloadedBytes += count;
    _lastDownloadedBytes += count;
    progress = Progress(downloadedBytes, downloadSize);
    if (status == Status::Paused) return;
    double elapsed = GetRealtimeSinceBeganSample();
    if (elapsed > 1000) {
        BeganSample();
        return;
    }
    if (elapsed > 0 && _lastDownloadedBytes != 0)
        bandwidth = static_cast<uint64_t>(static_cast<double>(_lastDownloadedBytes) / elapsed) * 1000;
}

}  // namespace stashel
