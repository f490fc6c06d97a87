#include "stashel/core/Recycler.h"

#include <algorithm>
#include <utility>

#include "engine/scene/ComponentRegistry.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Scheduler.h"

namespace stashel {
namespace {

const engine::ComponentRegistration<Recycler> registration;

using List = std::vector<std::shared_ptr<IRecyclable>>;

// Walks `list` from the front by index, so that entries appended while it runs are walked too. `visit` takes each
// present entry and answers whether it stays; it may hand the entry on (and leave it empty) when it does not, and it
// sets `stop` to end the walk after this entry. Empty entries are dropped; the kept ones close up in order.
template <class Visit>
void Walk(List& list, Visit&& visit) {
    size_t kept = 0, i = 0;
    bool stop = false;
    for (; i < list.size() && !stop; ++i) {
        if (!list[i]) continue;
        auto entry = std::move(list[i]);
        if (!visit(entry, stop)) continue;
        list[kept++] = std::move(entry);
    }
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(kept), list.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

void Recycler::RecycleAsync(std::shared_ptr<IRecyclable> recyclable) {
    if (!recyclable) return;
    Logger::I("RecycleAsync {0}");
    ++recyclable->waiting_;
    Recyclables.push_back(std::move(recyclable));
}

void Recycler::CancelRecycle(IRecyclable* recyclable) {
    if (!recyclable || recyclable->waiting_ == 0) return;
    auto found = std::find_if(Recyclables.begin(), Recyclables.end(),
                              [recyclable](const auto& entry) { return entry.get() == recyclable; });
    if (found == Recyclables.end()) return;
    --recyclable->waiting_;
    // While the lists are walked an entry is only emptied, so that the walk's indices stay right.
    if (Runtime::Get().recycler.walking)
        found->reset();
    else
        Recyclables.erase(found);
    Logger::I("CancelRecycle {0}");
}

// 1. Nothing while any request queue has work.
// 2. Every released object that may be torn down now begins its tear-down and moves to `Progressing`; the others
//    stay. Not cut by the time slice.
// 3. Every object in `Progressing` whose tear-down has finished is ended, when it may still be torn down; one that
//    may not stays listed until it may, so that it is never dropped half torn down. The walk stops after an ending
//    once the frame's time slice is used up.
void Recycler::Update() {
    if (Scheduler::Working()) return;
    struct WalkingScope {
        bool& walking = Runtime::Get().recycler.walking;
        WalkingScope() { walking = true; }
        ~WalkingScope() { walking = false; }
    } scope;
    Walk(Recyclables, [](std::shared_ptr<IRecyclable>& entry, bool&) {
        if (!entry->CanRecycle()) return true;
        auto owner = std::move(entry);
        --owner->waiting_;
        owner->RecycleAsync();
        Progressing.push_back(std::move(owner));
        return false;
    });
    Walk(Progressing, [](std::shared_ptr<IRecyclable>& entry, bool& stop) {
        if (entry->Recycling() || !entry->CanRecycle()) return true;
        entry->EndRecycle();
        stop = Scheduler::Busy();
        return false;
    });
}

}  // namespace stashel
