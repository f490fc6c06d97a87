/*
 * Get files a cache in both the id map and the creation-order list, and UpdateAllCaches takes it
 * out of both once its target reads as null. The cache is back in the pool before its loads are
 * released, so Get may hand it out again during that release.
 */
#include "stashel/load/AutoreleaseCache.h"

#include <algorithm>
#include <utility>

#include "stashel/load/LoadRequest.h"
#include "stashel/load/QueueCache.h"

namespace stashel {

std::shared_ptr<AutoreleaseCache> AutoreleaseCache::Get(engine::Object* target) {
    // Null targets share key 0, and their cache already counts as unused, so the next check
    // releases whatever was added.
    const int key = target ? target->GetInstanceID() : 0;
    if (auto found = Caches.find(key); found != Caches.end()) return found->second;
    auto& pool = state.cachesUnused;
    auto cache = pool.empty() ? std::make_shared<AutoreleaseCache>() : pool.pop_front();
    cache->target = target;
    cache->key = key;
    Caches.emplace(key, cache);
    Processing.push_back(cache);
    return cache;
}

// Walked by index: releasing a cache's loads may add caches.
void AutoreleaseCache::UpdateAllCaches() {
    for (size_t i = 0; i < Processing.size();) {
        if (!Processing[i]->IsUnused()) {
            ++i;
            continue;
        }
        auto cache = std::move(Processing[i]);
        // The index stays, as the next cache moves into the gap: with B of A, B, C gone, i stays 1
        // and C is checked next.
        Processing.erase(Processing.begin() + static_cast<std::ptrdiff_t>(i));
        Caches.erase(cache->key);
        state.cachesUnused.push_back(cache);
        cache->Release();
    }
}

void AutoreleaseCache::Add(std::shared_ptr<LoadRequest> request) { _requests.push_back(std::move(request)); }

void AutoreleaseCache::Add(std::shared_ptr<QueueCache> queueCache) { _queueCaches.push_back(std::move(queueCache)); }

// Drops one entry without releasing it, so a load added twice is still held once.
void AutoreleaseCache::Remove(const LoadRequest* request) {
    auto found = std::find_if(_requests.begin(), _requests.end(),
                              [request](const auto& held) { return held.get() == request; });
    if (found != _requests.end()) _requests.erase(found);
}

void AutoreleaseCache::Release() {
    // Taken out first: a release may reach this cache again once it serves another object.
    auto requests = std::exchange(_requests, {});
    for (const auto& request : requests)
        if (!request->hasError()) request->Release();
    auto queueCaches = std::exchange(_queueCaches, {});
    for (const auto& queueCache : queueCaches) queueCache->Clear();
}

}  // namespace stashel
