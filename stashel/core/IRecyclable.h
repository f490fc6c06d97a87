#pragma once
// Something that the recycler tears down after its last user let it go: the released loads of the asset system.
// The recycler asks `CanRecycle` before it begins and again before it ends, begins with `RecycleAsync`, waits while
// `Recycling` holds and ends with `EndRecycle`. Main thread only.
namespace stashel {

class Recycler;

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

private:
    friend class Recycler;
    // How often the object waits in the recycler's list of released objects, so that taking back an object that
    // does not wait there (every first load) costs no search.
    int waiting_ = 0;
};

}  // namespace stashel
