#include "stashel/download/DownloadContentRequestBatch.h"

#include <algorithm>
#include <utility>

#include "stashel/core/Runtime.h"
#include "stashel/download/Downloader.h"
#include "stashel/download/SharedPool.h"

namespace stashel {
namespace {

DownloaderState& lists() { return Downloader::State(); }

}  // namespace

std::vector<DownloadContentRequestBatch::Batch>& DownloadContentRequestBatch::Progressing() {
    return lists().batchesProgressing;
}

size_t DownloadContentRequestBatch::UnusedCount() { return lists().batchesUnused.size(); }

DownloadContentRequestBatch::Batch DownloadContentRequestBatch::Create() {
    auto& pool = lists().batchesUnused;
    if (Batch batch = pool.TakePooled()) {
        batch->contents.clear();
        batch->contentsSize_ = 0;
        batch->working.clear();
        batch->_successDownloadedBytes = 0;
        batch->bandwidth = 0;
        batch->Reset();
        return batch;
    }
    return pool.Share(std::make_unique<DownloadContentRequestBatch>());
}

void DownloadContentRequestBatch::AddContent(const std::shared_ptr<DownloadContent>& content) {
    if (!contents.emplace(content->url, content).second) return;
    queue.push_back(content);
    contentsSize_ += content->size;
    downloadedBytes += content->downloadedBytes;
    downloadSize += content->size;
}

void DownloadContentRequestBatch::SendRequest() {
    if (!listed) {
        listed = true;
        Progressing().push_back(shared_from_this());
    }
    while (!queue.empty()) {
        working.push_back(Downloader::Get(queue.front()));
        queue.pop_front();
    }
    BeganSample();
    status = Status::Progressing;
}

bool DownloadContentRequestBatch::Update() {
    if (status == Status::Paused) return true;
    if (status != Status::Progressing) return false;
    downloadSize = contentsSize_;
    uint64_t rate = 0, running = 0;
    size_t failed = 0;
    bool outOfMemory = false;
    for (size_t i = 0; i < working.size();) {
        auto& transfer = *working[i];
        rate += transfer.bandwidth;
        if (transfer.result == Result::Success) {
            _successDownloadedBytes += transfer.downloadedBytes;
            working.erase(working.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A transfer cancelled by its other holder has ended without its file, like a failed one.
        if (transfer.result == Result::Failed || transfer.result == Result::Cancelled) {
            ++failed;
            outOfMemory |= transfer.error().find("System out of memory") != std::string::npos;
        }
        running += transfer.downloadedBytes;  // failed, waiting, running and paused ones alike
        ++i;
    }
    bandwidth = rate;
    downloadedBytes = _successDownloadedBytes + running;
    progress = Progress(downloadedBytes, downloadSize);
    if (working.size() > failed) return true;
    if (failed == 0)
        SetResult(Result::Success, "");
    else if (outOfMemory)
        SetResult(Result::Failed, "System out of memory.");
    else
        SetResult(Result::Failed, "Failed to download " + std::to_string(failed) + " files.");
    return false;
}

void DownloadContentRequestBatch::UpdateAll() {
    auto& running = Progressing();
    for (size_t i = 0; i < running.size();) {
        Batch batch = running[i];
        if (batch->Update()) {
            ++i;
            continue;
        }
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(i));
        batch->listed = false;
        batch->Complete();
    }
}

void DownloadContentRequestBatch::Complete() { completed.Invoke(*this); }

void DownloadContentRequestBatch::CancelAll() {
    auto& l = lists();
    auto running = std::exchange(l.batchesProgressing, {});
    for (auto& batch : running) {
        batch->recyclable = false;
        batch->listed = false;
        batch->Cancel();
    }
    l.batchesUnused.Clear();
}

void DownloadContentRequestBatch::OnPause(bool paused) {
    for (auto& transfer : working) {
        if (paused)
            transfer->Pause();
        else
            transfer->UnPause();
    }
}

void DownloadContentRequestBatch::OnCancel() {
    for (auto& transfer : working) transfer->Cancel();
}

void DownloadContentRequestBatch::Retry() {
    SetError("");
    for (auto& transfer : working) transfer->Retry();
    status = Status::Wait;
    SendRequest();
}

void DownloadContentRequestBatch::Recycle() {
    contents.clear();
    contentsSize_ = 0;
    queue.clear();
    working.clear();
    completed.Clear();
    listed = false;
}

}  // namespace stashel
