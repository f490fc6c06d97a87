#include "stashel/versions/SonvarRequest.h"

#include <unordered_set>

#include "engine/Debug.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/BundleContent.h"

namespace stashel {

// 1. Nothing is collected in simulation or offline mode.
// 2. For each path the current set knows as a directory (all assets below it) or an asset: the asset's main bundle,
//    then the bundles of that bundle's deps, from the asset's own manifest; each bundle once, in the order first
//    found.
void SonvarRequest::OnStart() {
    if (Assets::SimulationMode || Assets::OfflineMode) return SetResult(Result::Success);
    for (const auto& entry : Assets::Versions.data)
        if (entry && entry->manifest) manifests_.push_back(entry->manifest);
    std::unordered_set<const ManifestBundle*> seen;
    auto add = [&](const ManifestBundle* bundle) {
        if (bundle && seen.insert(bundle).second) _bundles.push_back(bundle);
    };
    for (const std::string& path : sonvarPaths) {
        std::vector<const ManifestAsset*> assets;
        if (!Assets::Versions.TryGetAssets(path, assets)) continue;
        for (const ManifestAsset* asset : assets) {
            const ManifestBundle* main = asset->mainBundle();
            if (!main) continue;
            add(main);
            for (const ManifestBundle* dependency : asset->manifest->GetDependencies(*main)) add(dependency);
        }
    }
    _max = static_cast<std::int32_t>(_bundles.size());
}

// One bundle after another until the frame's time slice is used up; with nothing collected the request ends at
// its first update.
void SonvarRequest::OnUpdated() {
    if (_max <= 0) return SetResult(Result::Success);
    const auto left = static_cast<float>(_bundles.size() - next_);
    progress = (static_cast<float>(_max) - left) / static_cast<float>(_max);
    while (next_ < _bundles.size()) {
        _contents.push_back(BundleContent::Weigh(*_bundles[next_++], downloadSize, downloadedSize));
        if (Scheduler::Busy()) return;
    }
    SetResult(Result::Success);
}

std::shared_ptr<DownloadContentRequestBatch> SonvarRequest::Batch(bool log) {
    auto batch = DownloadContentRequestBatch::Create();
    for (const auto& content : _contents) {
        if (content->status == DownloadContent::Status::Downloaded) continue;
        if (log) engine::Debug::LogError("SonvarRequest-url = " + content->url);
        batch->AddContent(content);
    }
    batch->SendRequest();
    return batch;
}

std::shared_ptr<DownloadContentRequestBatch> SonvarRequest::DownloadAsync() { return Batch(true); }
std::shared_ptr<DownloadContentRequestBatch> SonvarRequest::Download() { return Batch(false); }

}  // namespace stashel
