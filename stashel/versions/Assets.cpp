/*
 * Answers whether files count as downloaded and starts the asset system's requests. The download
 * checks resolve a name inside the download folder, compare its length with the listed size, and
 * hash the file when the length alone does not settle the matter. An asset path is checked through
 * its main bundle and that bundle's dependencies. The request factories fill a new request, send
 * it and hand it back. Lookups read the current version set and the build-in list, which live in
 * the shared runtime state.
 */
#include "stashel/versions/Assets.h"

#include "engine/Debug.h"
#include "engine/io/Files.h"
#include "engine/net/NetworkSettings.h"
#include "stashel/download/VerifiedFiles.h"
#include "stashel/versions/GetDownloadSizeRequest.h"
#include "stashel/versions/InitializeRequest.h"
#include "stashel/versions/RemoveRequest.h"
#include "stashel/versions/SonvarRequest.h"
#include "stashel/versions/VersionsRequest.h"

namespace stashel {

// HotUpdateVersions looks these names up as written in both sets and skips one that either set
// lacks without an error, so a changed spelling silently stops that build from being updated.
const std::array<std::string_view, 22> Assets::HotUpdateBuild = {
    "UgcAvatarPart",        "UgcAvatarPartConfig",   "Part_Accessoies_OnDemand", "Part_Bag_OnDemand",
    "Part_Cape_OnDemand",   "Part_Clothes_OnDemand", "Part_Crossboby_OnDemand",  "Part_Earrings_OnDemand",
    "Part_Effect_OnDemand", "Part_Eyes_OnDemand",    "Part_Glasses_OnDemand",    "Part_Glove_OnDemand",
    "Part_Hair_OnDemand",   "Part_Hand_OnDemand",    "Part_Hats_OnDemand",       "Part_Mouse_OnDemand",
    "Part_Shoe_OnDemand",   "Part_Special_OnDemand", "BaseTexture",              "PGCRes",
    "Languages",            "Configs",
};

bool Assets::IsFileDownloaded(std::string_view filename, std::uint64_t size, const std::string& hash) {
    const auto path = Inside(DownloadDataPath(), filename);  // a query: it makes no folder
    if (!path) return hash.empty();  // a refused name is a missing file, whose hash is the empty text
    const auto length = engine::FileLength(*path);
    // A matching length settles the answer only in fast mode. A different length is not refused
    // here: with 100 listed and 90 on disk the code goes on to the hash below.
    if (FastVerifyMode && length == size) return TrustsLength(filename, *path, hash);
    // A file longer than its listed size and than anything a transfer writes without one is none that was
    // published: hashing gigabytes (a damaged or planted file) would only hold the start-up to learn that.
    if (length && *length > size && *length > engine::NetworkSettings::maxFileBodyBytes) return false;
    return Utility::ComputeHash(*path) == hash;
}

// HashOf may read the whole file, so callers compare the length first and come here only when it
// matches.
bool Assets::TrustsLength(std::string_view filename, const std::string& path, std::string_view hash) {
    if (!VerifiedFiles::Tracks(filename, hash)) return true;
    return VerifiedFiles::HashOf(filename, path) == hash;
}

bool Assets::IsDownloaded(const Version& version) { return IsFileDownloaded(version.file, version.size, version.hash); }

bool Assets::IsDownloaded(const AssetPack& pack) {
    return IsFileDownloaded(pack.nameWithAppendHash, pack.size, std::string(pack.hash));
}

bool Assets::IsDownloaded(const ManifestBundle& bundle) {
    return IsPlayerAsset(bundle.nameWithAppendHash) || DownloadedPath(bundle).has_value();
}

std::optional<std::string> Assets::DownloadedPath(const ManifestBundle& bundle) {
    auto path = Inside(DownloadDataPath(), bundle.nameWithAppendHash);
    // A missing file has no length, which equals no size, not even 0, so this one test covers both
    // absence and a wrong length. Unlike in IsFileDownloaded, a wrong length is final and nothing
    // is hashed.
    if (!path || engine::FileLength(*path) != bundle.size) return std::nullopt;
    if (FastVerifyMode) {
        if (TrustsLength(bundle.nameWithAppendHash, *path, bundle.hash)) return path;
        return std::nullopt;
    }
    // Outside fast mode every call hashes the whole file, so repeated checks of large bundles are
    // costly.
    if (Utility::ComputeHash(*path) == bundle.hash) return path;
    engine::Debug::Log("IsDownloaded Hash Not Same, file=" + std::string(bundle.name));
    return std::nullopt;
}

bool Assets::IsDownloaded(std::string_view assetPath) {
    const ManifestAsset* asset = nullptr;
    if (!Versions.TryGetAsset(assetPath, asset)) return true;
    const ManifestBundle* main = asset->mainBundle();  // registered assets always have one
    if (!main || !IsDownloaded(*main)) return false;
    // Stops at the first absent dependency, which spares the length checks and hashing of the
    // rest.
    for (const ManifestBundle* dependency : asset->manifest->GetDependencies(*main))
        if (!IsDownloaded(*dependency)) return false;
    return true;
}

bool Assets::IsPlayerAsset(std::string_view key) { return OfflineMode || PlayerAssets.Contains(key); }

// Ignores OfflineMode, so offline a key can pass IsPlayerAsset and still have no entry here.
bool Assets::TryGetPlayerAsset(std::string_view key, const PlayerAsset*& asset) {
    return PlayerAssets.TryGetValue(key, asset);
}

bool Assets::Contains(std::string_view assetPath) {
    // Entries whose manifest is not set are passed over, so their assets count as not contained.
    for (const auto& version : Versions.data)
        if (version->manifest && version->manifest->ContainsAsset(assetPath)) return true;
    return false;
}

bool Assets::TryGetAssetPack(const ManifestBundle& bundle, const AssetPack*& pack) {
    pack = nullptr;
    const Manifest* manifest = bundle.manifest;
    // With 3 packs, indices 0 to 2 pass, while -1 and 3 mean no pack.
    if (!manifest || bundle.pack < 0 || static_cast<std::size_t>(bundle.pack) >= manifest->packs.size()) return false;
    const AssetPack& candidate = manifest->packs[static_cast<std::size_t>(bundle.pack)];
    if (!candidate.Contains(bundle.name)) return false;
    // Points into the manifest's own list, so it holds only while that manifest lives and its
    // packs stay unchanged.
    pack = &candidate;
    return candidate.packed;
}

std::shared_ptr<InitializeRequest> Assets::InitializeAsync(Request::Callback completed) {
    auto request = std::make_shared<InitializeRequest>();
    request->SendRequest();
    // Drops whatever callbacks were registered up to and during the send. The caller's callback
    // has to be added after this, or it would be dropped too.
    request->ClearCompleted();
    if (completed) request->AddCompleted(std::move(completed));
    return request;
}

std::shared_ptr<RemoveRequest> Assets::RemoveAsync(const std::vector<std::string>& assetPaths) {
    auto request = std::make_shared<RemoveRequest>();
    request->files = RemoveRequest::DownloadedFilesOf(assetPaths);
    request->SendRequest();
    return request;
}

std::shared_ptr<VersionsRequest> Assets::GetVersionsAsync(std::string_view url, std::string hash, std::uint64_t size) {
    auto request = std::make_shared<VersionsRequest>();
    request->url = GetDownloadURL(url);
    request->hash = std::move(hash);
    request->size = size;
    request->SendRequest();
    return request;
}

std::shared_ptr<GetDownloadSizeRequest> Assets::GetDownloadSizeAsync(const ::stashel::Versions& versions,
                                                                     std::vector<std::string> assetPaths) {
    // The set is copied into a list of one, and the overload below does the work.
    return GetDownloadSizeAsync(std::vector<::stashel::Versions>{versions}, std::move(assetPaths));
}

std::shared_ptr<GetDownloadSizeRequest> Assets::GetDownloadSizeAsync(std::vector<::stashel::Versions> versionsList,
                                                                     std::vector<std::string> assetPaths) {
    auto request = std::make_shared<GetDownloadSizeRequest>();
    request->versionsList = std::move(versionsList);
    request->assetPaths = std::move(assetPaths);
    request->SendRequest();
    return request;
}

std::shared_ptr<SonvarRequest> Assets::LoadSonvarAsync(std::vector<std::string> paths) {
    auto request = std::make_shared<SonvarRequest>();
    request->sonvarPaths = std::move(paths);
    request->SendRequest();
    return request;
}

void Assets::HotUpdateVersions(const ::stashel::Versions& newVersion) {
    for (std::string_view build : HotUpdateBuild) {
        std::shared_ptr<Version> current, next;
        if (!Versions.TryGetVersion(build, current) || !newVersion.TryGetVersion(build, next)) continue;
        // The existing entry is overwritten field by field instead of being replaced, so code that
        // already holds this shared entry sees the new version too.
        current->file = next->file;
        current->size = next->size;
        current->hash = next->hash;
        current->ver = next->ver;
        // Both sets' entries share one manifest from here on. If the new entry has none, the
        // current one loses its own, and Contains no longer finds that build's assets.
        current->manifest = next->manifest;
    }
}

}  // namespace stashel
