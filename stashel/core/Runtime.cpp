#include "stashel/core/Runtime.h"

#include <utility>

#include "engine/Player.h"
#include "stashel/core/ActionRequest.h"
#include "stashel/core/RequestQueue.h"

namespace stashel {
namespace {

// A player that ends takes the asset system's state with it, before its own services stop.
const engine::PlayerTeardown teardown([] { Runtime::Reset(); });

// Swaps a fresh value in and lets the old one go afterwards, so that whatever its destruction calls finds the new
// state in place.
template <class T>
void Renew(T& state) {
    T dying = std::exchange(state, T{});
}

}  // namespace

Runtime::Runtime() = default;
Runtime::~Runtime() = default;

Runtime& Runtime::Get() {
    static Runtime* runtime = new Runtime;
    return *runtime;
}

void Runtime::RenewAreas(Teardown step) {
    // By index: a destruction may make an area on first use, which is appended and not renewed here.
    for (size_t i = areas_.size(); i-- > 0;)
        if (areas_[i]->step == step) areas_[i]->Renew();
}

void Runtime::Reset() {
    Runtime& r = Get();
    // 1. Work under way stops where it stands: the downloader's transfers and batches are cancelled (their workers
    //    stop) and no completion runs.
    for (size_t i = 0; i < r.areas_.size(); ++i) r.areas_[i]->Stop();
    // 2. Requests, queues, lists, pools and entries go, newest layer first.
    r.RenewAreas(Teardown::Types);
    r.RenewAreas(Teardown::References);
    r.RenewAreas(Teardown::Autorelease);
    Renew(r.recycler);
    r.RenewAreas(Teardown::Versions);
    r.RenewAreas(Teardown::Downloader);
    Renew(r.scheduler);
    // 3. The facade's sets and settings, then the hash cache (no worker is left to use it).
    r.RenewAreas(Teardown::Sets);
    Renew(r.settings);
    std::lock_guard lock(r.hashes.mutex);
    Renew(r.hashes.files);
    ++r.resets;
}

}  // namespace stashel
