#pragma once
// Works out which files of one or more version sets the device still lacks and how many bytes they amount to, for
// the whole sets or for selected asset packs, assets and directories (with the assets' direct dependencies). A
// packed pack of which no bundle is present is fetched as one pack file. Every file considered becomes a shared
// download content, and DownloadAsync starts one batch for those not present.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "stashel/core/Request.h"
#include "stashel/versions/Versions.h"

namespace stashel {

class DownloadContent;
class DownloadContentRequestBatch;

class GetDownloadSizeRequest : public Request {
    STASHEL_REQUEST(GetDownloadSizeRequest)
public:
    enum class Step : int32_t { CheckPack = 0, CheckBundle = 1 };

    // Bundles still to be examined, first found first; any of them can be taken out of the line.
    class BundleQueue {
    public:
        void Assign(const std::vector<const ManifestBundle*>& bundles);
        bool empty() const { return count_ == 0; }
        std::size_t size() const { return count_; }
        const ManifestBundle* PopFront();
        // Nothing when the bundle is not waiting in the line.
        void Remove(const ManifestBundle* bundle);

    private:
        std::vector<const ManifestBundle*> items_;
        std::vector<bool> removed_;
        std::unordered_map<const ManifestBundle*, std::size_t> position_;
        std::size_t next_ = 0;
        std::size_t count_ = 0;
    };

    std::vector<Versions> versionsList;    // with their manifests loaded
    std::vector<std::string> assetPaths;   // pack names, asset paths or directories; empty: everything
    std::uint64_t downloadSize = 0;        // bytes still missing over the contents not present
    std::uint64_t downloadedSize = 0;      // bytes of the contents present

    BundleQueue _bundles;
    BundleQueue _bundlesPacked;
    std::vector<std::shared_ptr<DownloadContent>> _contents;  // one per file considered, in that order
    std::int32_t _max = 0;
    Step _step = Step::CheckPack;

    // A new batch of every content not present, sent. Each call makes a new batch.
    std::shared_ptr<DownloadContentRequestBatch> DownloadAsync();

protected:
    void OnStart() override;
    void OnUpdated() override;

private:
    std::vector<const ManifestBundle*> Collect();
    void CheckPacks();
    void CheckBundles();
    static bool AnyBundlePresent(const AssetPack& pack);
    void AddPack(const AssetPack& pack);
    void AddBundle(const ManifestBundle& bundle);
    void Count(DownloadContent& content, bool present);

    // Packs already weighed in the pack step: each is weighed once, however many of its bundles wait.
    std::unordered_set<const AssetPack*> packsSeen_;
};

}  // namespace stashel
