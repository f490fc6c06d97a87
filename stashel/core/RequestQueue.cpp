#include "stashel/core/RequestQueue.h"

#include <algorithm>
#include <utility>

#include "stashel/core/Scheduler.h"

namespace stashel {

void RequestQueue::Enqueue(std::shared_ptr<Request>&& request) {
    if (request) requests_.push_back(std::move(request));
}

bool RequestQueue::Update() { return StartWaiting() && WalkProcessing(); }

namespace {
// How many requests ahead a long queue warms the cache: far enough to hide a memory read behind the starts between.
constexpr size_t kPrefetchAhead = 8;

void Prefetch(const Request* request) {
    const char* bytes = reinterpret_cast<const char*>(request);
    __builtin_prefetch(bytes, 1);
    __builtin_prefetch(bytes + 64, 1);
}
}  // namespace

bool RequestQueue::StartNext() {
    if (requests_.size() > started_ + kPrefetchAhead) Prefetch(requests_[started_ + kPrefetchAhead].get());
    Request* request = requests_[started_].get();
    ++started_;
    ++running_;
    request->Start();
    return !Scheduler::Busy();
}

bool RequestQueue::StartWaiting() {
    while (started_ < requests_.size() && !Full())
        if (!StartNext()) return false;
    return true;
}

// Walks the started requests from the front: completes those that are complete, updates the others. Requests that
// stay are moved up over the empty slots, so each removal costs nothing extra whatever the number of running
// requests. Slots are found by index: a request sent from a callback may make the ring grow.
bool RequestQueue::WalkProcessing() {
    const size_t count = started_;
    size_t kept = 0;
    for (size_t i = 0; i < count; ++i) {
        Request* request = requests_[i].get();
        if (request->status != Request::Status::Complete) {
            request->Update();
            if (kept != i) requests_[kept] = std::move(requests_[i]);
            ++kept;
            continue;
        }
        auto done = std::move(requests_[i]);
        --running_;
        request->filed_ = false;  // it may be sent again from its own callbacks
        // A pooled request may take this reference over while it completes, so `done` may be empty afterwards.
        auto* outer = std::exchange(Request::completing_, &done);
        request->Complete();
        Request::completing_ = outer;
        if (Scheduler::Busy()) {
            CloseGap(kept, i + 1);
            return false;
        }
    }
    CloseGap(kept, count);
    return true;
}

// The slots [kept, end) are empty: the `kept` requests before them move up against the requests after them, and
// the empty slots leave from the front.
void RequestQueue::CloseGap(size_t kept, size_t end) {
    const size_t empty = end - kept;
    if (empty == 0) return;
    for (size_t i = kept; i-- > 0;) requests_[i + empty] = std::move(requests_[i]);
    requests_.drop_front(empty);
    started_ -= empty;
}

void OfflineRequestQueue::Enqueue(std::shared_ptr<Request>&& request) {
    if (!request) return;
    // Goes before the first waiting request of the same or a lower priority.
    byPriority_[request->priority].push_front(std::move(request));
    ++count_;
}

bool OfflineRequestQueue::StartWaiting() {
    while (count_ > 0 && !Full()) {
        auto first = byPriority_.begin();
        Append(first->second.pop_front());
        if (first->second.empty()) byPriority_.erase(first);
        --count_;
        if (!StartNext()) return false;
    }
    return true;
}

}  // namespace stashel
