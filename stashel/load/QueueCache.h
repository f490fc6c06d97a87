#pragma once
// A first-in-first-out queue of loads that an autorelease cache releases together, oldest first. Cleared queue
// caches go back to a pool in the asset system's runtime, beside the autorelease caches' own (AutoreleaseCache.h).
// Main thread only.
#include <memory>

#include "stashel/core/RingQueue.h"

namespace stashel {

class LoadRequest;

class QueueCache : public std::enable_shared_from_this<QueueCache> {
public:
    // A pooled or new, empty queue cache.
    static std::shared_ptr<QueueCache> Get();

    // Releases once, oldest first, every queued load that ended without an error, then returns to the pool.
    void Clear();

    RingQueue<std::shared_ptr<LoadRequest>> _queue;

private:
    bool pooled_ = false;  // in the pool: a second Clear does not pool it twice
};

}  // namespace stashel
