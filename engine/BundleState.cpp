/*
 * Owns the loaded bundles and the kept objects, and hands out raw pointers that stay valid until
 * the matching remove or destroy call. A second index finds a bundle by device, inode and offset.
 * Load requests collect in a queue that a frame hook of the player finishes in batches.
 */
#include "engine/BundleState.h"

#include <algorithm>

#include "engine/AssetBundle.h"
#include "engine/BundleCache.h"
#include "engine/Player.h"

namespace engine {

BundleState::BundleState() = default;

BundleState::~BundleState() {
    // Bundles first: they only point at their objects, which go after them.
    queued_.clear();
    bundles_.clear();
    byFile_.clear();
    objects_.clear();
}

AssetBundle* BundleState::AddBundle(std::unique_ptr<AssetBundle> bundle, std::uint64_t device, std::uint64_t inode) {
    AssetBundle* raw = bundle.get();
    std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> file{};
    // With both numbers zero the bundle has no file identity: it is owned but not indexed, so
    // FindBundle cannot return it.
    if (device || inode) {
        file = {device, inode, raw->offset()};
        byFile_[file] = raw;
    }
    bundles_.push_back({std::move(bundle), file});
    return raw;
}

AssetBundle* BundleState::FindBundle(std::uint64_t device, std::uint64_t inode, std::uint64_t offset) const {
    auto it = byFile_.find({device, inode, offset});
    return it == byFile_.end() ? nullptr : it->second;
}

void BundleState::RemoveBundle(AssetBundle* bundle) {
    auto it = std::find_if(bundles_.begin(), bundles_.end(), [bundle](const Loaded& l) { return l.bundle.get() == bundle; });
    if (it == bundles_.end()) return;
    // A later bundle with the same key takes over the index entry, so the entry goes only if it
    // still points to this bundle.
    if (auto found = byFile_.find(it->file); found != byFile_.end() && found->second == bundle) byFile_.erase(found);
    // Held until the function returns, so the bundle's destructor runs after both containers have
    // let go of it.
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
    objects_.emplace(raw, std::move(object));
    return raw;
}

void BundleState::DestroyObject(Object* object) {
    auto it = objects_.find(object);
    if (it == objects_.end()) return;
    auto owned = std::move(it->second);
    objects_.erase(it);
}

void BundleState::QueueLoad(std::shared_ptr<AssetBundleRequest> request) {
    queued_.push_back(std::move(request));
    if (!frameHook_) frameHook_ = Player::Current().AddFrameHook([this] { FinishQueued(); });
}

void BundleState::FinishQueued() {
    if (queued_.empty()) return;
    // Taken out before the loop, so a load queued from within Finish() joins the next batch
    // instead of changing the one being walked.
    auto batch = std::move(queued_);
    queued_.clear();
    for (auto& request : batch) request->Finish();
}

}  // namespace engine
