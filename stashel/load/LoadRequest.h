#pragma once
// The base of every load that the asset system hands out (assets, bundles, packs, scenes, raw files, remote images
// and bytes): a request with a reference count and the `path` of what it loads. Each call of a load type's factory
// counts one reference (`LoadAsync`) that the caller gives back with `Release`; at zero the load goes to the
// recycler, which later takes it out of its type's table, lets its type dispose of what it holds and pool it.
// `WaitForCompletion` finishes a load within the call. How a load type plugs in is told in LoadTable.h.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "stashel/core/IRecyclable.h"
#include "stashel/core/Request.h"

namespace stashel {

class LoadRequest : public Request, public IRecyclable {
public:
    // What is loaded: an asset path, a bundle's or pack's file name, a local file path or a remote address.
    std::string path;
    // Outstanding loads.
    int32_t refCount() const { return _refCount; }
    // Whether the load carries a failure text (a reset load carries an empty one).
    bool hasError() const { return error && !error->empty(); }

    // Takes one more reference and makes sure the load runs. At a count of 0 or less the request goes to its
    // scheduler queue (a complete one is delivered again from there) and out of the recycler's waiting list; a
    // complete request with users gets its completion delivered again by a scheduled action, never inside this call.
    virtual void LoadAsync();
    // Gives one reference back; at 0 the request goes to the recycler. Logs and changes nothing at a count of 0.
    virtual void Release();
    // Finishes the load now: starts it when its queue has not, then lets the load type complete it. The queue
    // still delivers the completion callbacks on its next pass.
    void WaitForCompletion();

    // Tear-down by the recycler. A load may be torn down only once it is complete and its queue has delivered it,
    // so that no queue or transfer still works on a request that is reset and pooled; then the type's own test.
    void EndRecycle() final { OnDispose(); }
    bool CanRecycle() final { return isDone() && !inQueue() && CanRecycleLoad(); }
    // Keyed types take the request out of their table here, so that the next load of the key gets another one.
    void RecycleAsync() override {}
    bool Recycling() override { return false; }

protected:
    LoadRequest() = default;

    // The load's own request handle, for tables, pools and the recycler.
    template <class T = LoadRequest>
    std::shared_ptr<T> SelfAs() {
        return std::static_pointer_cast<T>(shared_from_this());
    }

    // Gives back what the load holds (its strategy, bundles, produced objects) and returns the request to its pool.
    virtual void OnDispose() = 0;
    // Completes the request within the call.
    virtual void OnWaitForCompletion() {}
    // Whether a complete, released load may be torn down now (scenes wait for their unload).
    virtual bool CanRecycleLoad() { return true; }
    // Loads deliver their completion only through their callbacks; a remote load also lets go of its strategy here.
    void OnCompleted() override {}

private:
    int32_t _refCount = 0;
};

}  // namespace stashel
