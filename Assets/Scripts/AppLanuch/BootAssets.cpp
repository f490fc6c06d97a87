#include "Assets/Scripts/AppLanuch/BootAssets.h"

#include <fstream>
#include <optional>

#include "engine/Failure.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/TextAsset.h"
#include "stashel/remote/Asset.h"
#include "stashel/versions/Assets.h"

namespace tazu {
namespace {

using stashel::Assets;

using engine::Fail;

std::optional<std::string> ReadRange(const std::string& path, std::uint64_t offset, std::uint64_t size) {
    std::ifstream in(path, std::ios::binary);
    if (!in.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
    std::string bytes(size, '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

// The bytes of the manifest's bundle as they are on disk now: its own file, or its place inside its pack file.
std::optional<std::string> BundleBytes(const stashel::ManifestBundle& bundle, const engine::AssetBundle& loaded) {
    const std::string file = loaded.path().string();
    const std::string_view name = bundle.nameWithAppendHash;
    const bool ownFile = file.size() > name.size() && file.ends_with(name) && file[file.size() - name.size() - 1] == '/';
    if (ownFile) return ReadRange(file, 0, bundle.size);
    const stashel::AssetPack* pack = nullptr;
    const stashel::AssetLocation* location = nullptr;
    if (!Assets::TryGetAssetPack(bundle, pack) || !pack->TryGetAsset(bundle.name, location)) return std::nullopt;
    return ReadRange(file, location->offset, location->size);
}

engine::AssetBundle* LoadedBundleOf(std::string_view path) {
    for (engine::AssetBundle* bundle : engine::AssetBundle::GetAllLoadedAssetBundles())
        if (bundle->Contains(path)) return bundle;
    return nullptr;
}

}  // namespace

// 1. The load, finished within the call; it is never released, so the asset stays for the run.
// 2. With `verify`: the bundle's bytes read again from disk, their MD5 against the manifest, and the asset's bytes
//    inside them, so the bytes handed out are bytes of a file that was checked now.
engine::TextAsset* LoadBootTextAsset(std::string_view path, bool verify, std::string* error) {
    std::shared_ptr<stashel::AssetRequest> request = stashel::Asset::Load<engine::TextAsset>(path);
    if (!request) return Fail(error, "no manifest lists " + std::string(path)), nullptr;
    auto* text = static_cast<engine::TextAsset*>(request->asset.get());
    if (!text)
        return Fail(error, std::string(path) + " is not loaded: " + request->error.value_or("no text asset")), nullptr;
    if (!verify) return text;
    const stashel::ManifestBundle* bundle = request->info ? request->info->mainBundle() : nullptr;
    const engine::AssetBundle* loaded = LoadedBundleOf(path);
    if (!bundle || !loaded) return Fail(error, "the bundle of " + std::string(path) + " is not known"), nullptr;
    const std::optional<std::string> bytes = BundleBytes(*bundle, *loaded);
    if (!bytes) return Fail(error, "cannot read the bundle " + std::string(bundle->name) + " again"), nullptr;
    const std::string hash = stashel::Utility::ComputeHash(stashel::Utility::Bytes(*bytes));
    if (hash != bundle->hash)
        return Fail(error, "the bundle " + std::string(bundle->name) + " has the MD5 " + hash + ", listed is " +
                               std::string(bundle->hash)),
               nullptr;
    if (bytes->find(text->bytes) == std::string::npos)
        return Fail(error, "the bytes of " + std::string(path) + " are not those of its checked bundle"), nullptr;
    return text;
}

}  // namespace tazu
