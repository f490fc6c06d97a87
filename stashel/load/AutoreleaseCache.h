#pragma once
// Loads tied to a scene object: once the object has been destroyed, the next check (AutoreleaseUpdater) releases
// them. One cache per watched object, found by its instance id; released caches go back to a pool and may serve
// another object later. The caches live in the asset system's runtime. Main thread only.
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/scene/Object.h"
#include "stashel/core/RingQueue.h"
#include "stashel/core/Runtime.h"

namespace stashel {

class AutoreleaseCache;
class LoadRequest;
class QueueCache;

// The caches and the pools of caches and queue caches, in the asset system's runtime.
struct AutoreleaseState {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::Autorelease;
    std::unordered_map<int, std::shared_ptr<AutoreleaseCache>> Caches;  // by the watched object's instance id
    std::vector<std::shared_ptr<AutoreleaseCache>> Processing;           // live caches, in creation order
    RingQueue<std::shared_ptr<AutoreleaseCache>> cachesUnused;
    RingQueue<std::shared_ptr<QueueCache>> queueCachesUnused;
};

class AutoreleaseCache {
public:
    static inline AutoreleaseState& state = Runtime::Area<AutoreleaseState>();
    // Live caches by the watched object's instance id, and in creation order.
    static inline std::unordered_map<int, std::shared_ptr<AutoreleaseCache>>& Caches = state.Caches;
    static inline std::vector<std::shared_ptr<AutoreleaseCache>>& Processing = state.Processing;

    // The cache of the object: the live one of its instance id, or a pooled or new one that now watches it.
    static std::shared_ptr<AutoreleaseCache> Get(engine::Object* target);
    // Releases the caches of every object destroyed since the last check.
    static void UpdateAllCaches();

    void Add(std::shared_ptr<LoadRequest> request);
    void Add(std::shared_ptr<QueueCache> queueCache);
    void Remove(const LoadRequest* request);
    // Whether the watched object is gone (none, or destroyed).
    bool IsUnused() const { return target == nullptr; }
    // Forgets the object, so that the next check releases the cache.
    void Clear() { target = nullptr; }
    // Releases once every load that ended without an error, then clears the queue caches.
    void Release();

    int key = 0;  // the watched object's instance id
    engine::Ref<engine::Object> target;

private:
    std::vector<std::shared_ptr<QueueCache>> _queueCaches;
    std::vector<std::shared_ptr<LoadRequest>> _requests;
};

}  // namespace stashel
