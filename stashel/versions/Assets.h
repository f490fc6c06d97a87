#pragma once
// The asset system's static entry point: its settings, folders, local paths and download addresses (AssetSettings,
// from which it derives), the current version set and the build-in asset list, the tests of whether a file counts
// as downloaded, and the factories of the initialisation, removal, version, download-size and sound-bank requests.
// Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stashel/core/AssetSettings.h"
#include "stashel/core/Request.h"
#include "stashel/core/Runtime.h"
#include "stashel/versions/Manifest.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"

namespace stashel {

class InitializeRequest;
class RemoveRequest;
class VersionsRequest;
class GetDownloadSizeRequest;
class SonvarRequest;

// The facade's current sets, in the asset system's runtime.
struct AssetsState {
    static constexpr Runtime::Teardown teardown = Runtime::Teardown::Sets;
    ::stashel::Versions Versions;
    ::stashel::Versions OtherVerions;
    ::stashel::PlayerAssets PlayerAssets;
};

class Assets : public AssetSettings {
public:
    static inline AssetsState& state = Runtime::Area<AssetsState>();
    static inline ::stashel::Versions& Versions = state.Versions;
    static inline ::stashel::Versions& OtherVerions = state.OtherVerions;  // kept for the game code
    static inline ::stashel::PlayerAssets& PlayerAssets = state.PlayerAssets;

    static const std::array<std::string_view, 22> HotUpdateBuild;

    // Whether the asset's main bundle and its direct dependencies are present; true for a path no manifest lists.
    static bool IsDownloaded(std::string_view assetPath);
    static bool IsDownloaded(const ManifestBundle& bundle);
    static bool IsDownloaded(const AssetPack& pack);
    static bool IsDownloaded(const Version& version);
    // Whether the file `filename` of the download folder at `path`, of its listed length, may be taken for the one
    // listed with `hash` without hashing it. A name that carries its hash: always. A plain name, which every version
    // reuses: only when the record of plain-named files confirms the hash (the file is hashed once when the record
    // does not know it).
    static bool TrustsLength(std::string_view filename, const std::string& path, std::string_view hash);
    // The file of a bundle in the download folder when it is there with the right size and counts as downloaded
    // (as IsDownloaded tells); nothing otherwise. It makes no folder.
    static std::optional<std::string> DownloadedPath(const ManifestBundle& bundle);

    static bool IsPlayerAsset(std::string_view key);
    static bool TryGetPlayerAsset(std::string_view key, const PlayerAsset*& asset);

    static bool Contains(std::string_view assetPath);
    // The packed pack that holds the bundle; false (and no pack) when the bundle is in none or the pack does not
    // list it, and false with the pack when the pack is not packed.
    static bool TryGetAssetPack(const ManifestBundle& bundle, const AssetPack*& pack);

    // The start-up initialisation; `completed` becomes its only completion callback.
    static std::shared_ptr<InitializeRequest> InitializeAsync(Request::Callback completed = nullptr);
    // Removes the downloaded files of asset paths (a folder counts for its assets) or pack names.
    static std::shared_ptr<RemoveRequest> RemoveAsync(const std::vector<std::string>& assetPaths);

    // Version and download-size requests, made, sent and returned. `url` is a file name under the download address.
    static std::shared_ptr<VersionsRequest> GetVersionsAsync(std::string_view url, std::string hash,
                                                             std::uint64_t size);
    static std::shared_ptr<GetDownloadSizeRequest> GetDownloadSizeAsync(const ::stashel::Versions& versions,
                                                                        std::vector<std::string> assetPaths);
    static std::shared_ptr<GetDownloadSizeRequest> GetDownloadSizeAsync(std::vector<::stashel::Versions> versionsList,
                                                                        std::vector<std::string> assetPaths);

    // The sound-bank set of folders or asset paths of the current set, made, sent and returned.
    static std::shared_ptr<SonvarRequest> LoadSonvarAsync(std::vector<std::string> paths);

    // Swaps the entries of the builds in HotUpdateBuild that both sets have; for the game code.
    static void HotUpdateVersions(const ::stashel::Versions& newVersion);

private:
    static bool IsFileDownloaded(std::string_view filename, std::uint64_t size, const std::string& hash);
};

}  // namespace stashel
