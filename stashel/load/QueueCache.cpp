/*
 * Drains queued loads in order and recycles the emptied queue object through a shared pool.
 */
#include "stashel/load/QueueCache.h"

#include "stashel/load/AutoreleaseCache.h"
#include "stashel/load/LoadRequest.h"

namespace stashel {

std::shared_ptr<QueueCache> QueueCache::Get() {
    auto& pool = AutoreleaseCache::state.queueCachesUnused;
    auto queueCache = pool.empty() ? std::make_shared<QueueCache>() : pool.pop_front();
    queueCache->pooled_ = false;
    return queueCache;
}

void QueueCache::Clear() {
    while (!_queue.empty()) {
        auto request = _queue.pop_front();
        // A load with an error leaves the queue without a Release from here; one without an error
        // gets exactly one.
        if (!request->hasError()) request->Release();
    }
    if (pooled_) return;
    pooled_ = true;
    AutoreleaseCache::state.queueCachesUnused.push_back(shared_from_this());
}

}  // namespace stashel
