#pragma once
// The scheduler's queue of one request type: waiting requests are started in order (at most `maxRequests` run at
// once), running ones are updated every frame and completed once they report Complete. Variants: the image queue
// never counts as working; the offline queue runs waiting requests by priority.
// Main thread only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "stashel/core/Request.h"
#include "stashel/core/RingQueue.h"

namespace stashel {

class RequestQueue {
public:
    virtual ~RequestQueue() = default;

    std::string key;            // the request type name the queue serves
    int32_t maxRequests = 10000;  // most requests running at once; 0: no limit

    // Whether the queue has requests waiting or running.
    virtual bool working() const { return running_ > 0 || waitingCount() > 0; }
    virtual void Enqueue(std::shared_ptr<Request>&& request);
    // One run of the queue; false when the frame's time slice ran out and the frame run must stop.
    bool Update();

    virtual size_t waitingCount() const { return requests_.size() - started_; }
    size_t processingCount() const { return running_; }

protected:
    // Starts waiting requests in run order while fewer than `maxRequests` run; false when the slice ran out.
    virtual bool StartWaiting();
    bool Full() const { return maxRequests != 0 && static_cast<int64_t>(running_) >= maxRequests; }
    // Starts the first request after the started ones; false when the slice ran out.
    bool StartNext();
    // Appends a request behind the started ones (for a queue that keeps its waiting requests elsewhere).
    void Append(std::shared_ptr<Request>&& request) { requests_.push_back(std::move(request)); }

private:
    bool WalkProcessing();
    void CloseGap(size_t kept, size_t end);

    // The started requests in start order, then the waiting ones in run order: starting a request moves nothing.
    // While the walk runs, completed requests leave empty slots among the started ones, closed at its end.
    RingQueue<std::shared_ptr<Request>> requests_;
    size_t started_ = 0;  // leading slots of requests_ that hold started requests (or, within a walk, empty ones)
    size_t running_ = 0;  // started requests not yet completed
};

// Remote image loads never hold back the recycling of released loads.
class ImageRequestQueue final : public RequestQueue {
public:
    bool working() const override { return false; }
};

// Waiting requests run highest priority first; among equal priorities the newest first. The priority is read when
// the request is filed.
class OfflineRequestQueue final : public RequestQueue {
public:
    void Enqueue(std::shared_ptr<Request>&& request) override;
    size_t waitingCount() const override { return count_; }

protected:
    bool StartWaiting() override;

private:
    std::map<int32_t, RingQueue<std::shared_ptr<Request>>, std::greater<>> byPriority_;
    size_t count_ = 0;
};

}  // namespace stashel
