#pragma once
// The recycler: tears down released loads later, in frames in which no request queue has work, so that tear-down
// never competes with loading, and a load released and asked for again before its turn costs nothing. A component
// of the first scene; its lists live in the asset system's runtime. Main thread only.
#include <memory>
#include <vector>

#include "engine/scene/Component.h"
#include "stashel/core/IRecyclable.h"
#include "stashel/core/Runtime.h"

namespace stashel {

class Recycler : public engine::Component {
    ENGINE_COMPONENT(Recycler)
public:
    // Released objects waiting to be torn down, in release order, and those whose tear-down has begun. They hold
    // shared owners: ending one object may release others, which appends to these lists while they are walked.
    static inline std::vector<std::shared_ptr<IRecyclable>>& Recyclables = Runtime::Get().recycler.Recyclables;
    static inline std::vector<std::shared_ptr<IRecyclable>>& Progressing = Runtime::Get().recycler.Progressing;

    // Appends the object to `Recyclables` (no check for duplicates).
    static void RecycleAsync(std::shared_ptr<IRecyclable> recyclable);
    // Takes the object out of `Recyclables`; one whose tear-down has begun is not affected.
    static void CancelRecycle(IRecyclable* recyclable);
    // Whether the object waits in `Recyclables` (released, its tear-down not begun).
    static bool Waits(const IRecyclable& recyclable) { return recyclable.waiting_ > 0; }

protected:
    void Update() override;
};

}  // namespace stashel
