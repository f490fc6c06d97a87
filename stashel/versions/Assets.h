#pragma once
// The asset system's static entry point: its settings (modes, platform, quality, folders, addresses), the current
// version set and the build-in asset list, every local path and download address, and the tests of whether a file
// counts as downloaded. Main thread only.
//
// File names handed to the path functions come from version files and manifests, so they are outside input: a
// name that would leave its folder (see SafeName) is refused. The path function then reports it with one error
// line and gives no path, and callers treat the file as missing.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "stashel/core/Request.h"
#include "stashel/core/Runtime.h"
#include "stashel/core/Utility.h"
#include "stashel/versions/Manifest.h"
#include "stashel/versions/PlayerAssets.h"
#include "stashel/versions/Versions.h"

namespace stashel {

class InitializeRequest;
class RemoveRequest;
class VersionsRequest;
class GetDownloadSizeRequest;
class SonvarRequest;

class Assets {
public:
    struct VersionNumber {
        int major, minor, build;
        std::string ToString() const;  // "major.minor.build"
    };

    static constexpr std::uint64_t WriteOffset = 33;
    static constexpr std::string_view Bundles = "Bundles";
    static constexpr VersionNumber APIVersion{2022, 2, 2};

    // Settings and the current sets live in the asset system's runtime. Empty while absent.
    static inline std::string& UpdateURL = Runtime::Get().assets.UpdateURL;
    static inline std::string& HotUpdateVersion = Runtime::Get().assets.HotUpdateVersion;
    static inline std::string& DownloadURL = Runtime::Get().assets.DownloadURL;

    static inline ::stashel::Versions& Versions = Runtime::Get().assets.Versions;
    static inline ::stashel::Versions& OtherVerions = Runtime::Get().assets.OtherVerions;  // kept for the game code
    static inline ::stashel::PlayerAssets& PlayerAssets = Runtime::Get().assets.PlayerAssets;

    static inline bool& SimulationMode = Runtime::Get().assets.SimulationMode;
    static inline bool& FastVerifyMode = Runtime::Get().assets.FastVerifyMode;
    static inline bool& OfflineMode = Runtime::Get().assets.OfflineMode;
    static inline std::string& Quality = Runtime::Get().assets.Quality;

    // These three come from the running player, so they take their start values on first use (after the player
    // has started); assign through the reference to change them.
    static ::stashel::Platform& Platform();
    static std::string& PlayerDataPath();    // packed-content folder + "/Bundles"
    static std::string& DownloadDataPath();  // persistent data folder + "/Bundles"

    static const std::array<std::string_view, 22> HotUpdateBuild;

    static bool IsWebGLPlatform() { return Platform() == ::stashel::Platform::WebGL; }
    static std::string Protocol() { return Utility::GetProtocol(); }

    // Addresses: the name is joined as it is (it names a file on the content server).
    static std::string GetDownloadURL(std::string_view filename);
    // Local paths: nothing for a refused name.
    static std::optional<std::string> GetPlayerDataPath(std::string_view filename);
    static std::optional<std::string> GetTopPlayerDataPath(std::string_view filename);
    static std::optional<std::string> GetBundlePath(std::string_view filename);
    static std::optional<std::string> GetPlayerDataURl(std::string_view filename);
    static std::optional<std::string> GetTopPlayerDataURl(std::string_view filename);
    // These two also create the folder that holds the file.
    static std::optional<std::string> GetDownloadDataPath(std::string_view filename);
    static std::optional<std::string> GetTemporaryCachePath(std::string_view filename);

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
    // Back to the packed-content folder for build-in bundles.
    static void Dispose();

private:
    static bool IsFileDownloaded(std::string_view filename, std::uint64_t size, const std::string& hash);
};

}  // namespace stashel
