#pragma once
// Something that the recycler tears down after its last user let it go: the released loads of the asset system.
// The recycler asks `CanRecycle` before it begins and again before it ends, begins with `RecycleAsync`, waits while
// `Recycling` holds and ends with `EndRecycle`. Main thread only.
namespace stashel {

class IRecyclable {
public:
    virtual ~IRecyclable() = default;

    // The final tear-down.
    virtual void EndRecycle() = 0;
    // Whether the object may be torn down now.
    virtual bool CanRecycle() = 0;
    // Begins a tear-down that may take several frames.
    virtual void RecycleAsync() = 0;
    // Whether that tear-down still runs.
    virtual bool Recycling() = 0;
};

}  // namespace stashel
