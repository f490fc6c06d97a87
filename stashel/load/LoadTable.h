#pragma once
// The static tables of one load type: `Loaded`, its live requests by key (owned texts, exact comparison), and
// `Unused`, its pool of disposed request objects (oldest first), with the steps of a load factory that every type
// shares. Main thread only.
//
// How a load type plugs in:
// 1. Derive the request from LoadRequest and declare its queue name: `class BundleRequest : public LoadRequest {
//    STASHEL_REQUEST(BundleRequest) ... }`.
// 2. Keep its tables in the asset system's runtime, so that Runtime::Reset empties them: a state struct that holds a
//    LoadTable and, where the type has one, its strategy factory with its default, e.g.
//      struct AssetRequestState : LoadTable<AssetRequest> { AssetRequest::HandlerFactory CreateHandler = &Make; };
//    and static names that reach it:
//      static inline auto& state = Runtime::Area<AssetRequestState>();
//      static inline auto& Loaded = state.Loaded;  static inline auto& Unused = state.Unused;
//    (a state's destructor must not call into the runtime: a request gives back what it holds in OnDispose only).
// 3. The factory finds the item, forms the key and calls `Load(key, setUp)` (or `LoadNew(setUp)` for a type without
//    a table); `setUp` fills the reset request's fields, `path` and strategy. Types that count `References` override
//    LoadAsync and Release and call the base after their count.
// 4. RecycleAsync calls `Forget(key, *this)`; OnDispose gives back the strategy and what the load produced, then
//    `Pool`s the request. Scenes override CanRecycleLoad and Recycling to wait for their unload.
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "stashel/core/BlockPool.h"
#include "stashel/core/Request.h"
#include "stashel/core/RingQueue.h"
#include "stashel/core/TextMap.h"

namespace stashel {

template <class T>
class LoadTable {
public:
    // The table and the requests take from the block pools: a frame may make thousands of them at once.
    using Map = TextMap<std::shared_ptr<T>>;

    Map Loaded;
    RingQueue<std::shared_ptr<T>> Unused;

    // The live request of `key`, or a pooled or new one that is reset, set up and entered under the key; either way
    // with one more reference (LoadAsync) for the caller. The key is copied before `setUp` runs: a strategy factory
    // may load or look up other items, which may rewrite the storage that `key` views.
    template <class SetUp>
    std::shared_ptr<T> Load(std::string_view key, SetUp&& setUp) {
        if (auto found = Loaded.find(key); found != Loaded.end()) {
            std::shared_ptr<T> live = found->second;
            live->LoadAsync();
            return live;
        }
        const KeyCopy owned(key);
        std::shared_ptr<T> request = Take();
        setUp(*request);
        Loaded.emplace(owned.text(), request);
        request->LoadAsync();
        return request;
    }
    // A pooled or new request, reset and set up, with one reference: for types whose every load is a new request.
    template <class SetUp>
    std::shared_ptr<T> LoadNew(SetUp&& setUp) {
        std::shared_ptr<T> request = Take();
        setUp(*request);
        request->LoadAsync();
        return request;
    }
    // Takes the key out of `Loaded` when it still names this request.
    void Forget(std::string_view key, const T& request) {
        if (auto found = Loaded.find(key); found != Loaded.end() && found->second.get() == &request)
            Loaded.erase(found);
    }
    void Pool(std::shared_ptr<T> request) { Unused.push_back(std::move(request)); }

private:
    // A copy of a key, on the stack when it has a usual length.
    class KeyCopy {
    public:
        explicit KeyCopy(std::string_view key) {
            if (key.size() <= sizeof local_) {
                if (!key.empty()) std::memcpy(local_, key.data(), key.size());
                text_ = {local_, key.size()};
            } else {
                heap_ = key;
                text_ = heap_;
            }
        }
        KeyCopy(const KeyCopy&) = delete;
        KeyCopy& operator=(const KeyCopy&) = delete;
        std::string_view text() const { return text_; }

    private:
        char local_[256];
        std::string heap_;
        std::string_view text_;
    };

    std::shared_ptr<T> Take() {
        static_assert(NamesItsQueue<T>, "a load type declares STASHEL_REQUEST(Type) itself; without it, its loads "
                                        "would run in the scheduler queue of its base");
        std::shared_ptr<T> request = Unused.empty() ? std::allocate_shared<T>(PoolAllocator<T>()) : Unused.pop_front();
        request->Reset();
        return request;
    }
};

}  // namespace stashel
