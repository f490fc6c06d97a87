/*
 * Wraps one download and queues it again after a failure while retries remain. Start queues the
 * transfer; the owner then either calls Poll repeatedly or blocks in Wait, which uses Poll to
 * judge each attempt.
 */
#include "stashel/load/RetriedTransfer.h"

#include "stashel/download/DownloadContent.h"
#include "stashel/download/Downloader.h"
#include "stashel/download/VerifiedFiles.h"

namespace stashel {

void RetriedTransfer::Start(const std::string& url, const std::string& savePath, const std::string& hash,
                            std::uint64_t size) {
    // Reset so that an object used before gives the new file its full number of retries.
    retryTimes_ = 0;
    lastProgress_ = 0;
    auto content = DownloadContent::Get(url, savePath, hash, size, true);
    // Every file a load fetches comes from a manifest.
    const auto name = VerifiedFiles::NameOf(savePath);
    content->plainName = name && VerifiedFiles::Tracks(*name, content->hash);
    transfer_ = Downloader::DownloadAsync(content);
}

RetriedTransfer::Outcome RetriedTransfer::Poll() {
    if (!transfer_ || !transfer_->isDone()) return Outcome::Running;
    lastProgress_ = transfer_->progress;
    // The first attempt is not counted: with a MaxRetryTimes of 3, the fourth failure is the one
    // reported as Failed.
    if (transfer_->result == DownloadRequest::Result::Success) return Outcome::Succeeded;
    // A cancelled transfer (the downloader stopped) is not tried again.
    if (transfer_->result == DownloadRequest::Result::Failed && retryTimes_ < Downloader::MaxRetryTimes) {
        transfer_->Retry();
        ++retryTimes_;
        return Outcome::Retried;
    }
    return Outcome::Failed;
}

RetriedTransfer::Outcome RetriedTransfer::Wait() {
    for (;;) {
        // Tested here because Poll answers Running when there is no transfer, which would not tell
        // the caller that nothing can finish.
        if (!transfer_) return Outcome::Failed;
        transfer_->WaitForCompletion();
        Outcome outcome = Poll();
        if (outcome != Outcome::Retried) return outcome;
    }
}

std::string RetriedTransfer::error() const { return transfer_ ? transfer_->error() : std::string(); }

// After Drop this falls back to the progress that Poll last saw on a finished attempt.
float RetriedTransfer::progress() const { return transfer_ ? transfer_->progress.load() : lastProgress_; }

}  // namespace stashel
