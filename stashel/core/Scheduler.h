#pragma once
// The frame scheduler: one queue per request type name, all run once per frame by the Scheduler component on the
// main thread, within a time slice of real time. Queues are made on first use and kept until the asset system's
// runtime is reset; a queue made during a frame run first runs in the next frame. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/Time.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/SliceClock.h"

namespace stashel {

class Scheduler : public engine::Component {
    ENGINE_COMPONENT(Scheduler)
public:
    // Settings of the component (set by the scene file), copied to the statics below when it wakes.
    int32_t maxRequests = 10000;
    float maxUpdateTimeSlice = 1.0f / 30;
    bool autoSlicingEnabled = true;

    // The scheduler's settings and state live in the asset system's runtime.
    static inline bool& AutoSlicingEnabled = Runtime::Get().scheduler.AutoSlicingEnabled;
    static inline float& MaxUpdateTimeSlice = Runtime::Get().scheduler.MaxUpdateTimeSlice;  // seconds; 0 until it wakes
    static inline int32_t& MaxRequests = Runtime::Get().scheduler.MaxRequests;  // maxRequests of each new queue
    // Type names that get an image queue, and the one that gets the offline queue.
    static inline std::vector<std::string>& ImageRequest = Runtime::Get().scheduler.ImageRequest;
    static inline std::string& OfflineRequest = Runtime::Get().scheduler.OfflineRequest;
    // Real time at which the current frame run began.
    static inline double& _realtimeSinceStartup = Runtime::Get().scheduler._realtimeSinceStartup;

    // Files the request into the queue of its type name (made on first use). A request whose type declares no name
    // of its own (no STASHEL_REQUEST) is refused with std::logic_error rather than run in its base's queue.
    static void Enqueue(std::shared_ptr<Request> request) {
        if (!request || request->filed_) return;
        if (!request->queue_) request->queue_ = &QueueOf(*request);
        request->filed_ = true;
        request->queue_->Enqueue(std::move(request));
    }
    // Whether the current frame run has used up its time slice. On the real clock a run of cheap tests far from the
    // slice's end reads the clock only every few tests (SliceClock.h); on the manual clock every test reads it.
    static bool Busy() {
        return AutoSlicingEnabled &&
               sliceClock_.Passed(
                   _realtimeSinceStartup, MaxUpdateTimeSlice, [] { return engine::Time::realtimeSinceStartup(); },
                   [] { return engine::Time::realtimeIsManual(); });
    }
    // Whether any running queue has work; queues made since the last frame run do not count.
    static bool Working();

    // The queues that run, in creation order, and a queue by its key (null when there is none yet).
    static const std::vector<RequestQueue*>& Queues();
    static RequestQueue* FindQueue(std::string_view key);

    const engine::FieldTable* Fields() const override;

protected:
    void Awake() override;
    void Update() override;

private:
    static inline SliceClock& sliceClock_ = Runtime::Get().scheduler.sliceClock;

    // The queue of a type name, made on first use. Only the first filing of each request looks it up.
    static RequestQueue& QueueFor(std::string_view key);
    // The queue of the request's type, after checking that the type names its queue itself (once per type in a
    // run of new requests of one type).
    static RequestQueue& QueueOf(const Request& request);
};

}  // namespace stashel
