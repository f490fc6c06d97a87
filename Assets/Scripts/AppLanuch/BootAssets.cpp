#include "Assets/Scripts/AppLanuch/BootAssets.h"

#include <cstdint>
#include <optional>

#include "engine/AssetBundle.h"
#include "engine/Files.h"
#include "engine/TextAsset.h"
#include "stashel/core/Assets.h"

namespace tazu {
namespace {

using stashel::Assets;

bool Fail(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

struct BundleFile {
    std::string path;
    std::uint64_t offset = 0;
};

// Where the bundle is on this device: packed when the build-in list has it, else in the download folder.
std::optional<BundleFile> Locate(const stashel::ManifestBundle& bundle) {
    const stashel::PlayerAsset* packed = nullptr;
    if (Assets::TryGetPlayerAsset(bundle.nameWithAppendHash, packed)) {
        auto path = Assets::GetPlayerDataPath(bundle.nameWithAppendHash);
        if (path) return BundleFile{*path, packed->offset};
        return std::nullopt;
    }
    // No folder is made for a query.
    auto path = Assets::GetBundlePath(bundle.nameWithAppendHash);
    if (!path) return std::nullopt;
    std::string downloaded = Assets::DownloadDataPath() + "/" + std::string(bundle.nameWithAppendHash);
    if (!engine::FileLength(downloaded)) return std::nullopt;
    return BundleFile{std::move(downloaded), 0};
}

engine::AssetBundle* Open(const BundleFile& file, std::string* error) {
    for (engine::AssetBundle* loaded : engine::AssetBundle::GetAllLoadedAssetBundles())
        if (loaded->path() == file.path && loaded->offset() == file.offset) return loaded;
    return engine::AssetBundle::LoadFromFile(file.path, file.offset, error);
}

}  // namespace

engine::TextAsset* LoadBootTextAsset(std::string_view path, bool verify, std::string* error) {
    const stashel::ManifestAsset* asset = nullptr;
    if (!Assets::Versions.TryGetAsset(path, asset) || !asset->mainBundle())
        return Fail(error, "no manifest lists " + std::string(path)), nullptr;
    const stashel::ManifestBundle& bundle = *asset->mainBundle();
    const std::optional<BundleFile> file = Locate(bundle);
    if (!file) return Fail(error, "the bundle " + std::string(bundle.name) + " is not on this device"), nullptr;
    if (verify) {
        const std::optional<std::string> bytes = engine::ReadFile(file->path);
        if (!bytes) return Fail(error, "cannot read " + file->path), nullptr;
        const std::string hash = stashel::Utility::ComputeHash(stashel::Utility::Bytes(*bytes));
        if (hash != bundle.hash)
            return Fail(error, "the bundle " + std::string(bundle.name) + " has the MD5 " + hash + ", listed is " +
                                   std::string(bundle.hash)),
                   nullptr;
    }
    std::string reason;
    engine::AssetBundle* opened = Open(*file, &reason);
    if (!opened) return Fail(error, "the bundle " + std::string(bundle.name) + " does not open: " + reason), nullptr;
    auto* text = opened->LoadAsset<engine::TextAsset>(asset->path, &reason);
    if (!text) return Fail(error, std::string(path) + " is no text asset of its bundle: " + reason), nullptr;
    return text;
}

}  // namespace tazu
