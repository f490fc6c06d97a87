#pragma once
// The shared base of every download that a caller holds and that a routine can wait for (a routine resumes in the
// first frame in which `status` is Completed): status, result, byte counts, progress, bandwidth, pause, cancel and
// retry. A worker-thread transfer writes some of these fields while the main thread reads them, so they are atomic;
// the error text and every final outcome are written under the request's lock, which also keeps a cancelled request
// cancelled.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "engine/Routine.h"

namespace stashel {

class DownloadRequest : public engine::IWaitable {
public:
    enum class Status : int32_t { Wait = 0, Progressing = 1, Paused = 2, Completed = 3 };
    enum class Result : int32_t { Default = 0, Success = 1, Failed = 2, Cancelled = 3 };

    DownloadRequest() = default;
    DownloadRequest(const DownloadRequest&) = delete;
    DownloadRequest& operator=(const DownloadRequest&) = delete;
    ~DownloadRequest() override = default;

    std::atomic<Result> result{Result::Default};
    std::atomic<Status> status{Status::Wait};
    std::atomic<uint64_t> downloadedBytes{0};
    std::atomic<uint64_t> downloadSize{0};
    std::atomic<float> progress{0};
    std::atomic<uint64_t> bandwidth{0};
    std::atomic<double> _bandwidthSampleTime{0};  // milliseconds on the monotonic clock
    std::atomic<uint64_t> _lastDownloadedBytes{0};

    // The error text; also a note on some successes ("Nothing to download.") and on a cancellation.
    std::string error() const;
    void SetError(std::string text);

    bool isDone() const { return status == Status::Completed; }
    bool MoveNext() override { return status != Status::Completed; }

    virtual void Reset();
    virtual void OnPause(bool) {}
    virtual void OnCancel() {}
    virtual void Retry() {}

    // Sets the outcome; Default puts the request back to Wait, any other result completes it.
    void SetResult(Result value, std::string message);
    // The outcome of a transport, unless the request was cancelled meanwhile; false when it was.
    bool Finish(Result value, std::string message);
    void Cancel();
    void Pause();
    void UnPause();

    void BeganSample();
    double GetRealtimeSinceBeganSample() const;
    void OnReceiveBytes(uint64_t count);

    // The clock of the bandwidth samples, in milliseconds: monotonic, so a change of the time of day never makes a
    // window negative or endless. Replaceable for tests.
    static double (*NowMilliseconds)();

protected:
    mutable std::mutex lock_;

private:
    std::string error_;
};

// `done` / `total`, each as a 32-bit float; 0 while nothing is expected yet.
inline float Progress(uint64_t done, uint64_t total) {
    return total == 0 ? 0.0f : static_cast<float>(done) / static_cast<float>(total);
}

}  // namespace stashel
