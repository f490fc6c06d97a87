#include "stashel/versions/RemoveRequest.h"

#include <cerrno>
#include <system_error>
#include <unordered_set>

#include "engine/io/DataFolders.h"
#include "stashel/core/Logger.h"
#include "stashel/core/Scheduler.h"
#include "stashel/download/Downloader.h"
#include "stashel/versions/Assets.h"

namespace stashel {
namespace {

// Collects paths once each, keeping the order in which they were first added.
class FileList {
public:
    void Add(std::string_view filename) {
        auto path = Assets::GetDownloadDataPath(filename);
        if (path && seen_.insert(*path).second) files.push_back(std::move(*path));
    }
    void AddPack(const AssetPack& pack) {
        if (pack.packed && Assets::IsDownloaded(pack)) return Add(pack.nameWithAppendHash);
        for (const AssetLocation& location : pack.assets)
            Add(pack.manifest->bundles[static_cast<size_t>(location.id)].nameWithAppendHash);
    }

    std::vector<std::string> files;

private:
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<std::string> RemoveRequest::DownloadedFilesOf(const std::vector<std::string>& assetPaths) {
    FileList list;
    std::vector<const AssetPack*> packs;
    std::vector<const ManifestAsset*> assets;
    for (const std::string& path : assetPaths) {
        if (Assets::Versions.TryGetAssetPacks(path, packs)) {
            for (const AssetPack* pack : packs) list.AddPack(*pack);
        } else if (Assets::Versions.TryGetAssets(path, assets)) {
            for (const ManifestAsset* asset : assets)
                if (const ManifestBundle* bundle = asset->mainBundle()) list.Add(bundle->nameWithAppendHash);
        } else {
            Logger::W("File not found " + path);
        }
    }
    return std::move(list.files);
}

void RemoveRequest::OnStart() { max = static_cast<int32_t>(files.size()); }

void RemoveRequest::OnUpdated() {
    if (Downloader::IsDownloading()) return;
    // Nothing to remove is all removed.
    progress = max == 0 ? 1.0f : static_cast<float>(current()) / static_cast<float>(max);
    while (!files.empty()) {
        Delete(files.back());
        files.pop_back();
        if (Scheduler::Busy()) return;
    }
    SetResult(Result::Success);
}

void RemoveRequest::Delete(const std::string& path) {
    // Files only: a folder, even an empty one, is never what a list of files means to remove. Never through a link on
    // the way either: a folder of the download folder linked elsewhere would have us delete files outside it.
    errno = 0;
    if (engine::DataFolders::Remove(path)) return;
    // A file that cannot be deleted is dropped all the same: trying it again every frame would not help.
    const int error = errno;
    Logger::E("Cannot delete " + path + (error ? ": " + std::system_category().message(error) : std::string()));
}

}  // namespace stashel
