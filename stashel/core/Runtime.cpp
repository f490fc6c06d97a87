#include "stashel/core/Runtime.h"

#include <utility>

#include "engine/Player.h"
#include "stashel/core/ActionRequest.h"
#include "stashel/core/RequestQueue.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequest.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/versions/VersionsRequest.h"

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

void Runtime::Reset() {
    Runtime& r = Get();
    // 1. Transfers and batches are cancelled where they stand (their workers stop); no completion runs.
    for (auto& batch : r.downloader.batchesProgressing) {
        batch->recyclable = false;
        batch->Cancel();
    }
    auto cancel = [](const std::shared_ptr<DownloadContentRequest>& transfer) {
        transfer->recyclable = false;
        transfer->Cancel();
    };
    for (auto& transfer : r.downloader.Progressing) cancel(transfer);
    for (auto& transfer : r.downloader.Queue) cancel(transfer);
    // 2. Requests, queues, lists, pools and entries go, newest layer first: the load types' tables, the recycler's
    //    lists and the autorelease caches, then the version requests, the downloader and the scheduler.
    for (size_t i = r.areas_.size(); i-- > 0;) r.areas_[i]->Renew();
    Renew(r.loads);
    Renew(r.versions);
    Renew(r.downloader);
    Renew(r.scheduler);
    // 3. The sets and settings of the facade, then the hash cache (no worker is left to use it).
    Renew(r.assets);
    std::lock_guard lock(r.hashes.mutex);
    Renew(r.hashes.files);
    ++r.resets;
}

}  // namespace stashel
