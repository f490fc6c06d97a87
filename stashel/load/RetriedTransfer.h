#pragma once
// The download of one file that a load makes, retried up to Downloader::MaxRetryTimes times (the bundle and pack
// loads share it). Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "stashel/download/DownloadContentRequest.h"

namespace stashel {

class RetriedTransfer {
public:
    enum class Outcome { Running, Succeeded, Retried, Failed };

    // A transfer of `url` into `savePath`, expected with `hash` and `size`, queued in the downloader.
    void Start(const std::string& url, const std::string& savePath, const std::string& hash, std::uint64_t size);
    // Reads the transfer's outcome once it is done: a failure with retries left queues it again.
    Outcome Poll();
    // Runs the transfer (and its retries) to its end within the call.
    Outcome Wait();
    // The transfer's error text (the last failure's, after Failed).
    std::string error() const;
    float progress() const;
    // Lets go of the transfer.
    void Drop() { transfer_.reset(); }
    bool started() const { return transfer_ != nullptr; }
    int32_t retryTimes() const { return retryTimes_; }

private:
    std::shared_ptr<DownloadContentRequest> transfer_;
    int32_t retryTimes_ = 0;
    float lastProgress_ = 0;
};

}  // namespace stashel
