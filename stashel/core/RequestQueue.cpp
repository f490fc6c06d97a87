#include "stashel/core/RequestQueue.h"

#include <algorithm>

#include "stashel/core/Scheduler.h"

namespace stashel {

void RequestQueue::Enqueue(std::shared_ptr<Request>&& request) {
    if (request) waiting_.push_back(std::move(request));
}

bool RequestQueue::Update() { return StartWaiting() && WalkProcessing(); }

bool RequestQueue::StartWaiting() {
    while (waitingCount() > 0) {
        if (maxRequests != 0 && static_cast<int64_t>(running_) >= maxRequests) break;
        processing_.push_back(TakeWaiting());
        ++running_;
        processing_.back()->Start();
        if (Scheduler::Busy()) return false;
    }
    return true;
}

// Walks the started requests from the front: completes those that are complete, updates the others. Requests that
// stay are moved up over the holes, so each removal costs nothing extra whatever the number of running requests.
bool RequestQueue::WalkProcessing() {
    const size_t count = processing_.size();
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        auto& slot = processing_[i];
        if (slot->status != Request::Status::Complete) {
            slot->Update();
            if (kept != i) processing_[kept] = std::move(slot);
            ++kept;
            continue;
        }
        auto done = std::move(slot);
        --running_;
        done->filed_ = false;  // it may be sent again from its own callbacks
        done->completing_ = &done;
        done->Complete();
        done->completing_ = nullptr;
        if (Scheduler::Busy()) {
            auto rest = processing_.begin() + static_cast<std::ptrdiff_t>(i + 1);
            auto end = std::move(rest, processing_.end(), processing_.begin() + static_cast<std::ptrdiff_t>(kept));
            processing_.erase(end, processing_.end());
            return false;
        }
    }
    processing_.resize(kept);
    return true;
}

void OfflineRequestQueue::Enqueue(std::shared_ptr<Request>&& request) {
    if (!request) return;
    // Goes before the first waiting request of the same or a lower priority.
    byPriority_[request->priority].push_front(std::move(request));
    ++count_;
}

std::shared_ptr<Request> OfflineRequestQueue::TakeWaiting() {
    auto first = byPriority_.begin();
    auto request = first->second.pop_front();
    if (first->second.empty()) byPriority_.erase(first);
    --count_;
    return request;
}

}  // namespace stashel
