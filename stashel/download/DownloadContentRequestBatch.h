#pragma once
// A group of transfers with summed progress and bandwidth, a failure count and a retry of the failed transfers.
// Batches live in shared pointers and return to the batch pool only when nobody holds them any more. Main thread
// only.
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "stashel/download/CompletionCallbacks.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadRequest.h"

namespace stashel {

class DownloadContentRequestBatch : public DownloadRequest,
                                    public std::enable_shared_from_this<DownloadContentRequestBatch> {
public:
    using Batch = std::shared_ptr<DownloadContentRequestBatch>;

    std::unordered_map<std::string, std::shared_ptr<DownloadContent>> contents;
    std::deque<std::shared_ptr<DownloadContent>> queue;
    std::vector<std::shared_ptr<DownloadContentRequest>> working;
    uint64_t _successDownloadedBytes = 0;
    CompletionCallbacks<DownloadContentRequestBatch> completed;

    // A batch from the pool (reset) or a new one.
    static Batch Create();
    // The running batches, in the order they were sent.
    static std::vector<Batch>& Progressing();
    static size_t UnusedCount();

    // Ignored when a content of the same address is in the batch already.
    void AddContent(const std::shared_ptr<DownloadContent>& content);
    // Lists the batch as running (once) and hands its added contents to the downloader.
    void SendRequest();
    // True while the batch goes on.
    bool Update();
    void Complete();
    static void UpdateAll();
    static void CancelAll();

    void OnPause(bool paused) override;
    void OnCancel() override;
    void Retry() override;

    bool Recyclable() const { return recyclable; }
    void Recycle();
    bool recyclable = true;
    bool listed = false;

private:
    uint64_t contentsSize_ = 0;  // the sum of `size` over `contents`, kept as they are added
};

}  // namespace stashel
