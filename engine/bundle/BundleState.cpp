/*
 * Keeps the running player's bundles and asset objects alive and finishes queued asset loads a few
 * per frame. A queued load waits in a list until the frame hook reaches it. Before finishing a run
 * of loads from one bundle, the hook tries to fetch their payloads together, and TakeReadAhead
 * then hands each one out by entry index. The list, its start position and the read-ahead run are
 * shared by these steps, so a removed bundle is also dropped from the run.
 */
#include "engine/bundle/BundleState.h"

#include <algorithm>
#include <utility>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleCache.h"
#include "engine/Player.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/SceneState.h"

namespace engine {

BundleState::BundleState() : loadBudgetSeconds(AssetBundle::kDefaultAsyncLoadBudget) {}

BundleState& BundleState::Current() { return Player::Current().Service<BundleState>(); }

BundleState::~BundleState() {
    // Bundles first: they only point at their objects, which go after them.
    queued_.clear();
    bundles_.clear();
    byFile_.clear();
    objects_.clear();
}

// The file key is stored beside the bundle so that RemoveBundle can find the index entry again. A
// bundle without a device or inode stays out of the index, so FindBundle cannot return it. The
// offset in the key keeps several bundles of one pack file apart.
AssetBundle* BundleState::AddBundle(std::unique_ptr<AssetBundle> bundle, std::uint64_t device, std::uint64_t inode) {
    AssetBundle* raw = bundle.get();
    std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> file{};
    if (device || inode) {
        file = {device, inode, raw->offset()};
        byFile_[file] = raw;
    }
    bundles_.push_back({std::move(bundle), file});
    if (SceneState* scenes = SceneRuntime::Current().scenes()) scenes->AddStore(raw);
    return raw;
}

AssetBundle* BundleState::FindBundle(std::uint64_t device, std::uint64_t inode, std::uint64_t offset) const {
    auto it = byFile_.find({device, inode, offset});
    return it == byFile_.end() ? nullptr : it->second;
}

// A pointer that is not in the list changes nothing beyond the read-ahead run.
void BundleState::RemoveBundle(AssetBundle* bundle) {
    if (readAhead_.bundle == bundle) readAhead_.bundle = nullptr;
    auto it = std::find_if(bundles_.begin(), bundles_.end(), [bundle](const Loaded& l) { return l.bundle.get() == bundle; });
    if (it == bundles_.end()) return;
    // A bundle added later under the same file and offset replaces the index entry, so it is
    // erased only while it still points at this bundle.
    if (auto found = byFile_.find(it->file); found != byFile_.end() && found->second == bundle) byFile_.erase(found);
    if (SceneState* scenes = SceneRuntime::Current().scenes()) scenes->RemoveStore(bundle);
    // Moved out first, so the bundle is destroyed at the end of the function, when neither the
    // list nor the index holds it any more.
    auto owned = std::move(it->bundle);
    bundles_.erase(it);
}

std::vector<AssetBundle*> BundleState::Bundles() const {
    std::vector<AssetBundle*> list;
    list.reserve(bundles_.size());
    for (const Loaded& loaded : bundles_) list.push_back(loaded.bundle.get());
    return list;
}

Object* BundleState::KeepObject(std::unique_ptr<Object> object) {
    Object* raw = object.get();
    raw->MarkKeptAsAsset();
    objects_.emplace(raw, std::move(object));
    return raw;
}

// The pointer serves only as a lookup key, so one not kept here is ignored. As in RemoveBundle,
// the object dies after its map entry is gone.
void BundleState::DestroyObject(Object* object) {
    auto it = objects_.find(object);
    if (it == objects_.end()) return;
    auto owned = std::move(it->second);
    objects_.erase(it);
}

void BundleState::QueueLoad(std::shared_ptr<AssetBundleRequest> request) {
    queued_.push_back(std::move(request));
    // The hook is added with the first load and then stays, doing nothing while the list is empty.
    if (!frameHook_) frameHook_ = Player::Current().AddFrameHook([this] { FinishQueued(); });
}

void BundleState::FinishQueued() {
    if (next_ == queued_.size()) return;
    const Player& player = Player::Current();
    const double start = player.realtimeSinceStartup();
    bool finishedOne = false;
    // The last frame's payloads were dropped, so this makes the first pass of the loop start a new
    // run.
    readAhead_.until = next_;
    while (next_ < queued_.size()) {
        // The budget is tested between loads, so the last one may overrun it. With 0.010 s and
        // loads of 0.004 s, the third starts at 0.008 s and the fourth waits. Requests already
        // done don't count as the one load a frame is sure of.
        if (finishedOne && player.realtimeSinceStartup() - start >= loadBudgetSeconds) break;
        if (next_ >= readAhead_.until) ReadAhead();
        // Taken out first: the request may be the last owner. Those whose result was read meanwhile are done.
        auto request = std::move(queued_[next_++]);
        if (request->isDone()) continue;
        request->Finish();
        finishedOne = true;
    }
    // Nothing read ahead is kept across frames.
    readAhead_.bundle = nullptr;
    readAhead_.payloads.clear();
    if (next_ == queued_.size()) {
        queued_.clear();
        next_ = 0;
    } else if (next_ >= 1024 && next_ * 2 >= queued_.size()) {
        // Erasing only when at least half the list is finished means no more elements are moved
        // than removed. With 3000 queued, 1500 finished triggers it and 1200 does not.
        queued_.erase(queued_.begin(), queued_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
    }
}

// 1. The run: the loads from next_ on that ask the same bundle, at most kReadAheadLoads of them, and the entries they
//    will read that are not read yet.
// 2. When those payloads lie close together (AssetBundle::ReadPayloads), one read fills each entry's own buffer, which
//    its load then takes over. Otherwise every load reads its own, as without this.
void BundleState::ReadAhead() {
    constexpr std::size_t kReadAheadLoads = 64;
    readAhead_.bundle = nullptr;
    readAhead_.payloads.clear();
    readAhead_.entries.clear();
    AssetBundle* bundle = queued_[next_]->bundle_.get();
    std::size_t end = next_;
    for (; end < queued_.size() && end - next_ < kReadAheadLoads; ++end) {
        const AssetBundleRequest& request = *queued_[end];
        if (request.bundle_.get() != bundle) break;
        if (bundle && !request.isDone())
            bundle->AddUnreadEntries(request.name_, request.withSubObjects_, readAhead_.entries);
    }
    // The first load always matches its own bundle, so the run covers at least one. For loads from
    // A, A, B it ends before B, which starts the next run. It is set even if the read below fails,
    // so the run is not tried again for each load.
    readAhead_.until = end;
    if (bundle && bundle->ReadPayloads(readAhead_.entries, readAhead_.payloads)) readAhead_.bundle = bundle;
}

std::optional<std::string> BundleState::TakeReadAhead(const AssetBundle* bundle, std::uint32_t entry) {
    if (!bundle || bundle != readAhead_.bundle) return std::nullopt;
    auto& payloads = readAhead_.payloads;
    // The binary search needs the payloads in ascending order of entry index.
    auto found = std::lower_bound(payloads.begin(), payloads.end(), entry,
                                  [](const auto& payload, std::uint32_t e) { return payload.first < e; });
    if (found == payloads.end() || found->first != entry) return std::nullopt;
    // Leaves an empty slot behind, so a second request for the same entry gets nothing.
    return std::exchange(found->second, std::nullopt);
}

}  // namespace engine
