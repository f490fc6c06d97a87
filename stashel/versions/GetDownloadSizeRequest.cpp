#include "stashel/versions/GetDownloadSizeRequest.h"

#include "stashel/core/Logger.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/DownloadContent.h"
#include "stashel/download/DownloadContentRequestBatch.h"
#include "stashel/versions/Assets.h"
#include "stashel/versions/BundleContent.h"

namespace stashel {
namespace {

const char* PresenceText(bool present) { return present ? "True" : "False"; }

const ManifestBundle& BundleAt(const AssetPack& pack, const AssetLocation& location) {
    return pack.manifest->bundles[static_cast<std::size_t>(location.id)];  // ids were checked on reading
}

}  // namespace

void GetDownloadSizeRequest::BundleQueue::Assign(const std::vector<const ManifestBundle*>& bundles) {
    items_ = bundles;
    removed_.assign(bundles.size(), false);
    position_.clear();
    for (std::size_t i = 0; i < bundles.size(); ++i) position_.emplace(bundles[i], i);
    next_ = 0;
    count_ = bundles.size();
}

const ManifestBundle* GetDownloadSizeRequest::BundleQueue::PopFront() {
    while (removed_[next_]) ++next_;
    --count_;
    return items_[next_++];
}

void GetDownloadSizeRequest::BundleQueue::Remove(const ManifestBundle* bundle) {
    auto found = position_.find(bundle);
    if (found == position_.end()) return;
    const std::size_t i = found->second;
    if (i < next_ || removed_[i]) return;
    removed_[i] = true;
    --count_;
}

void GetDownloadSizeRequest::OnStart() {
    if (Assets::SimulationMode || Assets::OfflineMode) {
        SetResult(Result::Success);
        return;
    }
    _step = Step::CheckBundle;
    const auto bundles = Collect();
    _bundles.Assign(bundles);
    _bundlesPacked.Assign(bundles);
    _max = static_cast<std::int32_t>(bundles.size() * 2);
}

std::vector<const ManifestBundle*> GetDownloadSizeRequest::Collect() {
    std::vector<const ManifestBundle*> bundles;
    std::unordered_set<const ManifestBundle*> seen;
    auto add = [&](const ManifestBundle* bundle) {
        if (bundle && seen.insert(bundle).second) bundles.push_back(bundle);
    };
    if (assetPaths.empty()) {
        for (const auto& set : versionsList)
            for (const auto& entry : set.data)
                if (entry->manifest)
                    for (const auto& bundle : entry->manifest->bundles) add(&bundle);
        return bundles;
    }
    for (const auto& set : versionsList) {
        for (const auto& path : assetPaths) {
            std::vector<const AssetPack*> packs;
            std::vector<const ManifestAsset*> assets;
            if (set.TryGetAssetPacks(path, packs)) {
                for (const AssetPack* pack : packs) {
                    for (const auto& location : pack->assets) add(&BundleAt(*pack, location));
                    if (pack->packed) _step = Step::CheckPack;
                }
            } else if (set.TryGetAssets(path, assets)) {
                for (const ManifestAsset* asset : assets) {
                    const ManifestBundle* main = asset->mainBundle();
                    if (!main) continue;
                    add(main);
                    for (const ManifestBundle* dependency : asset->manifest->GetDependencies(*main)) add(dependency);
                }
            }
        }
    }
    return bundles;
}

void GetDownloadSizeRequest::OnUpdated() {
    if (_max == 0) {
        SetResult(Result::Success);
        return;
    }
    const auto left = static_cast<double>(_bundles.size() + _bundlesPacked.size());
    progress = static_cast<float>((_max - left) / _max);
    if (_step == Step::CheckPack)
        CheckPacks();
    else
        CheckBundles();
}

bool GetDownloadSizeRequest::AnyBundlePresent(const AssetPack& pack) {
    for (const auto& location : pack.assets)
        if (Assets::IsDownloaded(BundleAt(pack, location))) return true;
    return false;
}

void GetDownloadSizeRequest::CheckPacks() {
    while (!_bundlesPacked.empty()) {
        const ManifestBundle* bundle = _bundlesPacked.PopFront();
        const AssetPack* pack = nullptr;
        if (!Assets::TryGetAssetPack(*bundle, pack) || !packsSeen_.insert(pack).second) continue;
        if (!AnyBundlePresent(*pack)) {
            AddPack(*pack);
            for (const auto& location : pack->assets) {
                _bundles.Remove(&BundleAt(*pack, location));
                _bundlesPacked.Remove(&BundleAt(*pack, location));
            }
        }
        // A presence check may hash every file of the pack.
        if (Scheduler::Busy()) return;
    }
    _step = Step::CheckBundle;
}

void GetDownloadSizeRequest::CheckBundles() {
    while (!_bundles.empty()) {
        AddBundle(*_bundles.PopFront());
        if (Scheduler::Busy()) return;
    }
    SetResult(Result::Success);
}

void GetDownloadSizeRequest::AddPack(const AssetPack& pack) {
    auto content = BundleContent::Of(pack.nameWithAppendHash, pack.hash, pack.size);
    content->assets = static_cast<std::int32_t>(pack.assets.size());
    _contents.push_back(content);
    const bool present = Assets::IsDownloaded(pack);
    Logger::I("AddPack " + std::string(pack.nameWithAppendHash) + " " + PresenceText(present));
    BundleContent::Count(*content, present, downloadSize, downloadedSize);
}

void GetDownloadSizeRequest::AddBundle(const ManifestBundle& bundle) {
    _contents.push_back(BundleContent::Weigh(bundle, downloadSize, downloadedSize));
}

std::shared_ptr<DownloadContentRequestBatch> GetDownloadSizeRequest::DownloadAsync() {
    auto batch = DownloadContentRequestBatch::Create();
    for (const auto& content : _contents)
        if (content->status != DownloadContent::Status::Downloaded) batch->AddContent(content);
    batch->SendRequest();
    return batch;
}

}  // namespace stashel
