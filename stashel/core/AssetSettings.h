#pragma once
// The settings of the asset system that every folder of it reads (modes, platform, quality, folders, addresses) and
// the local paths and download addresses made from them. The facade Assets (stashel/versions/Assets.h) derives
// from it and is the name that callers use; this part is what the ground floor and the downloader need, so it knows
// nothing of version sets and manifests. Main thread only.
//
// File names handed to the path functions come from version files and manifests, so they are outside input: a
// name that would leave its folder (see SafeName) is refused. The path function then reports it with one error
// line and gives no path, and callers treat the file as missing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "stashel/core/Runtime.h"
#include "stashel/core/Utility.h"

namespace stashel {

class AssetSettings {
public:
    struct VersionNumber {
        int major, minor, build;
        std::string ToString() const;  // "major.minor.build"
    };

    static constexpr std::uint64_t WriteOffset = 33;
    static constexpr std::string_view Bundles = "Bundles";
    static constexpr VersionNumber APIVersion{2022, 2, 2};

    // Settings live in the asset system's runtime. Empty while absent.
    static inline std::string& UpdateURL = Runtime::Get().settings.UpdateURL;
    static inline std::string& HotUpdateVersion = Runtime::Get().settings.HotUpdateVersion;
    static inline std::string& DownloadURL = Runtime::Get().settings.DownloadURL;

    static inline bool& SimulationMode = Runtime::Get().settings.SimulationMode;
    static inline bool& FastVerifyMode = Runtime::Get().settings.FastVerifyMode;
    static inline bool& OfflineMode = Runtime::Get().settings.OfflineMode;
    static inline std::string& Quality = Runtime::Get().settings.Quality;

    // These three come from the running player, so they take their start values on first use (after the player
    // has started); assign through the reference to change them.
    static ::stashel::Platform& Platform();
    static std::string& PlayerDataPath();    // packed-content folder + "/Bundles"
    static std::string& DownloadDataPath();  // persistent data folder + "/Bundles"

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

    // Back to the packed-content folder for build-in bundles.
    static void Dispose();

protected:
    // The path of `filename` in `folder`, which it makes no folder for; nothing, with the error line, for a refused
    // name.
    static std::optional<std::string> Inside(std::string_view folder, std::string_view filename);

private:
    // The same, creating the folder that holds the file.
    static std::optional<std::string> InsideCreatingFolder(std::string_view folder, std::string_view filename);
};

}  // namespace stashel
