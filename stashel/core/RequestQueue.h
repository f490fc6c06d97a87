#pragma once
// The scheduler's queue of one request type: waiting requests are started in order (at most `maxRequests` run at
// once), running ones are updated every frame and completed once they report Complete. Variants: the image queue
// never counts as working; the offline queue runs waiting requests by priority.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

    virtual size_t waitingCount() const { return waiting_.size(); }
    size_t processingCount() const { return running_; }

protected:
    virtual std::shared_ptr<Request> TakeWaiting() { return waiting_.pop_front(); }

private:
    bool StartWaiting();
    bool WalkProcessing();

    RingQueue<std::shared_ptr<Request>> waiting_;
    // Started requests in start order. While the walk runs, completed ones leave holes that it closes as it goes.
    std::vector<std::shared_ptr<Request>> processing_;
    size_t running_ = 0;  // requests in processing_, holes not counted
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
    std::shared_ptr<Request> TakeWaiting() override;

private:
    std::map<int32_t, RingQueue<std::shared_ptr<Request>>, std::greater<>> byPriority_;
    size_t count_ = 0;
};

}  // namespace stashel
