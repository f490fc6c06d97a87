#pragma once
// The version set: one entry per build group, each naming the group's manifest file with its size and MD5, and the
// table of entries by build that is built after reading. Entries are shared (shared_ptr) so that the table, the
// list and other holders see one entry, as the game code expects when it swaps entries in place.
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stashel/core/Utility.h"
#include "stashel/versions/Manifest.h"

namespace stashel {

struct Version {
    std::string build;
    std::string file;
    std::uint64_t size = 0;
    std::string hash;
    std::int32_t ver = 0;

    // Not stored: the loaded manifest, set by the loader; shared with the same build's entry of another set when
    // its hash is unchanged.
    std::shared_ptr<Manifest> manifest;
};

class Versions {
public:
    static constexpr std::string_view Filename = "versions.json";
    // The most entries a set may list. Each names a manifest that is read and held whole, so a set listing one
    // manifest a hundred thousand times would have the player read and hold it as often; a game has a few dozen.
    static constexpr std::size_t kMaxEntries = 256;

    std::int64_t timestamp = 0;  // milliseconds since 1970 UTC; the larger is the newer set
    std::string versionCode;
    bool encryption = false;
    std::vector<std::string> preloadAssetPacks;
    std::vector<std::shared_ptr<Version>> data;

    // Writes the set to `path`, entries sorted by build, indented with four spaces. The file is replaced
    // atomically: a crash leaves the old file or the new one. Rebuilds `data` from the table first.
    // False (reported through Logger::E) when the file cannot be written.
    bool Save(const std::string& path);
    // Stores the entry under its build (replacing one) and renews `timestamp`; `data` follows at the next Save.
    void Set(Version value);
    // The entry for `build`, or a new empty entry that is not stored.
    std::shared_ptr<Version> Get(std::string_view build) const;
    bool TryGetVersion(std::string_view build, std::shared_ptr<Version>& version) const;
    // The first manifest of `data` that has the path (full path or short name).
    bool TryGetAsset(std::string_view path, const ManifestAsset*& asset) const;
    bool TryGetScene(std::string_view path, const ManifestAsset*& asset) const;
    // The assets of a directory (with its subdirectories) of the first manifest that knows it, or a single asset.
    bool TryGetAssets(std::string_view path, std::vector<const ManifestAsset*>& assets) const;
    // Every pack of that name, over all manifests.
    bool TryGetAssetPacks(std::string_view assetPack, std::vector<const AssetPack*>& result) const;
    std::string GetFilename() const;
    // The text form of a set: its timestamp.
    std::string ToString() const;
    // The set as written by Save, before indenting.
    std::string ToJson() const;

    // The after-read step: builds the table from `data` (a later entry of a build wins).
    void OnDeserialize();

private:
    std::map<std::string, std::shared_ptr<Version>, std::less<>> _data;
};

template <>
struct JsonFormat<Versions> {
    using Result = Versions;
    static Result Empty() { return {}; }
    static std::optional<Result> Parse(const std::string& text, std::string& error);
};

}  // namespace stashel
