/*
 * Keeps version entries in two forms: the list `data`, which is read, written and searched for
 * assets, and the table `_data`, which serves lookups by build. OnDeserialize carries the list
 * into the table, and Save carries the table back into the list. Set changes the table alone, so
 * between Set and Save a lookup by build sees the new entry while the asset searches still use the
 * old one. Asset and pack pointers handed out belong to the manifests and live no longer than they
 * do.
 */
#include "stashel/versions/Versions.h"

#include <chrono>

#include "engine/io/Files.h"
#include "engine/io/Json.h"
#include "stashel/core/Logger.h"

namespace stashel {

void Versions::OnDeserialize() {
    _data.clear();
    for (const auto& version : data) _data[version->build] = version;
}

std::string Versions::ToJson() const {
    engine::OrderedJson entries = engine::OrderedJson::array();
    for (const auto& version : data)
        entries.push_back({{"build", version->build},
                           {"file", version->file},
                           {"size", version->size},
                           {"hash", version->hash},
                           {"ver", version->ver}});
    engine::OrderedJson root = {{"timestamp", timestamp},
                                {"versionCode", versionCode},
                                {"encryption", encryption},
                                {"preloadAssetPacks", preloadAssetPacks},
                                {"data", std::move(entries)}};
    return root.dump(-1, ' ', false, engine::OrderedJson::error_handler_t::replace);
}

bool Versions::Save(const std::string& path) {
    data.clear();
    // Entries that are only in `data` are lost here, so a set filled by hand needs OnDeserialize
    // before Save. Two entries of one build come out as one.
    for (const auto& [build, version] : _data) data.push_back(version);  // the table is ordered by build
    std::string error;
    if (engine::WriteFileAtomically(path, Utility::ConvertJsonString(ToJson()), &error)) return true;
    Logger::E("Failed to save versions: " + error);
    return false;
}

void Versions::Set(Version value) {
    // The key is copied first because an assignment evaluates its right side before its left, by
    // which time `value` has been moved from.
    std::string build = value.build;
    _data[std::move(build)] = std::make_shared<Version>(std::move(value));
    using namespace std::chrono;
    timestamp = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::shared_ptr<Version> Versions::Get(std::string_view build) const {
    std::shared_ptr<Version> version;
    return TryGetVersion(build, version) ? version : std::make_shared<Version>();
}

bool Versions::TryGetVersion(std::string_view build, std::shared_ptr<Version>& version) const {
    // The table's transparent comparison lets a string_view be looked up without building a
    // string.
    auto it = _data.find(build);
    version = it == _data.end() ? nullptr : it->second;
    return version != nullptr;
}

bool Versions::TryGetAsset(std::string_view path, const ManifestAsset*& asset) const {
    // Order decides when several manifests know the path: the first in `data` wins, which after a
    // Save means the lowest build name.
    for (const auto& version : data)
        if (version->manifest && version->manifest->TryGetAsset(path, asset)) return true;
    asset = nullptr;
    return false;
}

bool Versions::TryGetScene(std::string_view path, const ManifestAsset*& asset) const { return TryGetAsset(path, asset); }

bool Versions::TryGetAssets(std::string_view path, std::vector<const ManifestAsset*>& assets) const {
    assets.clear();
    for (const auto& version : data) {
        const Manifest* manifest = version->manifest.get();
        if (!manifest) continue;
        // Within a manifest a directory takes precedence over an asset, and the first manifest
        // that matches either way ends the search. A directory without assets still returns true,
        // with `assets` empty.
        if (manifest->IsDirectory(path)) {
            for (std::int32_t id : manifest->GetAssets(path, true))
                assets.push_back(&manifest->assets[static_cast<std::size_t>(id)]);  // ids were checked on reading
            return true;
        }
        const ManifestAsset* asset = nullptr;
        if (manifest->TryGetAsset(path, asset)) {
            assets.push_back(asset);
            return true;
        }
    }
    return false;
}

bool Versions::TryGetAssetPacks(std::string_view assetPack, std::vector<const AssetPack*>& result) const {
    result.clear();
    std::vector<const AssetPack*> packs;
    // Unlike the asset searches this one does not stop at the first match: two manifests with one
    // matching pack each give two results, in the order of `data`.
    for (const auto& version : data)
        if (version->manifest && version->manifest->TryGetAssetPacks(assetPack, packs))
            result.insert(result.end(), packs.begin(), packs.end());
    return !result.empty();
}

// The name follows the timestamp, so it changes when Set renews that: 1700000000000 gives
// versions_v1700000000000.json.
std::string Versions::GetFilename() const { return "versions_v" + std::to_string(timestamp) + ".json"; }

std::string Versions::ToString() const { return std::to_string(timestamp); }

}  // namespace stashel
