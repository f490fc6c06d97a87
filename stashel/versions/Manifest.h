#pragma once
// The manifest of one build group: its directories, assets, bundles and asset packs, and the lookup tables that are
// built right after reading (by path and short name, by directory, by pack name). Its texts live in the manifest's
// own storage and everything in it points back to it, so a manifest is held through a shared_ptr and never copied
// or moved; a load that keeps one of its entries holds the manifest with it (a `Held` entry, see HeldAsset.h).
// Indices that point outside their lists are dropped when the manifest is read, so every index that remains is valid.
// Built and used on the main thread; a built manifest is not changed again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "stashel/core/Utility.h"
#include "stashel/versions/IndexList.h"
#include "stashel/versions/NameTable.h"
#include "stashel/versions/TextArena.h"

namespace stashel {

class Manifest;
struct ManifestBundle;

struct ManifestAsset {
    std::string_view name;  // file name inside its directory, with extension
    std::int32_t bundle = 0;
    std::int32_t id = 0;
    std::int32_t dir = 0;
    bool auto_ = false;  // the key "auto"

    // Not stored. `path` stays empty for an asset whose directory or bundle index is out of range; such an asset
    // is kept in its place but not registered for lookups.
    std::string_view path;
    Manifest* manifest = nullptr;
    // The bundle that holds the asset, or null when its index is out of range.
    const ManifestBundle* mainBundle() const;
};

struct ManifestBundle {
    IndexList deps;  // kept by the manifest
    std::string_view hash;
    std::string_view name;
    bool raw = false;
    std::uint64_t size = 0;
    std::int32_t pack = 0;  // negative: in no pack

    // Not stored: the file's name on the content server and in the download folder.
    std::string_view nameWithAppendHash;
    Manifest* manifest = nullptr;
};

struct AssetLocation {
    std::int32_t id = 0;  // index into the manifest's bundles
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
};

struct AssetPack {
    static constexpr std::string_view Extension = ".assets";

    std::string_view name;
    std::string_view file;
    std::string_view desc;
    std::string_view hash;
    std::uint64_t size = 0;
    bool packed = false;
    std::vector<AssetLocation> assets;

    // Not stored.
    Manifest* manifest = nullptr;
    std::string_view nameWithAppendHash;

    // Builds the table of locations by bundle name; the manifest calls it after reading.
    void OnDeserialize();
    bool Contains(std::string_view asset) const;
    bool TryGetAsset(std::string_view asset, const AssetLocation*& result) const;

private:
    std::string_view BundleNameAt(std::uint32_t location) const;
    NameTable _assets;  // bundle name to position in assets
};

class Manifest : public std::enable_shared_from_this<Manifest> {
public:
    // A directory's lists are ranges of two lists that the manifest keeps for all its directories.
    struct Directory {
        std::string_view path;
        // The ids of the assets directly in it, in manifest order.
        std::uint32_t assetsBegin = 0, assetsEnd = 0;
        // It and every directory below it: a range of the directories numbered in pre-order, which keeps a
        // recursive query proportional to its answer.
        std::uint32_t subtreeBegin = 0, subtreeEnd = 0;
    };

    Manifest() = default;
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;

    std::string build;
    std::vector<std::int32_t> changes;
    std::vector<std::string_view> dirs;
    std::vector<ManifestAsset> assets;
    std::vector<ManifestBundle> bundles;
    std::vector<AssetPack> packs;
    // The file the manifest was loaded from; the loader names it.
    std::string name;

    // Full path or registered short name.
    bool TryGetAsset(std::string_view path, const ManifestAsset*& asset) const;
    bool ContainsAsset(std::string_view path) const;
    bool IsDirectory(std::string_view path) const;
    std::vector<std::int32_t> GetAssets(std::string_view dir, bool recursion) const;
    const ManifestBundle* GetBundle(std::string_view assetPath) const;
    std::vector<const ManifestBundle*> GetDependencies(const ManifestBundle& bundle) const;
    std::vector<std::string_view> GetChanges() const;
    bool TryGetAssetPacks(std::string_view assetPack, std::vector<const AssetPack*>& result) const;

    // Every directory and its ancestors, in the order they were first registered.
    const std::vector<Directory>& directoryWithAssets() const { return directories_; }

    // The after-read step: drops out-of-range indices (one error line for the manifest), then builds the derived
    // names and the lookup tables. Runs once, on a freshly read manifest. Asset names may still point into the
    // text that was read when it runs: it copies them into the manifest's storage.
    void OnDeserialize();
    // Where the reader puts the manifest's texts, and its bundles' dependency lists.
    TextArena& texts() { return texts_; }
    std::vector<std::int32_t>& dependencies() { return dependencies_; }
    // The reader tells of each asset it has read, while its fields are in the cache, so that the after-read step
    // can size its tables without another pass.
    void NoteAsset(const ManifestAsset& asset) {
        if (dirCounts_.size() < dirs.size()) dirCounts_.resize(dirs.size(), 0);
        if (asset.dir >= 0 && static_cast<std::size_t>(asset.dir) < dirCounts_.size())
            ++dirCounts_[static_cast<std::size_t>(asset.dir)];
        else if (asset.dir >= 0)
            ++uncounted_;  // its directory may be read later
        if (!asset.auto_ && IsTemplateOrScene(asset.name)) ++templates_;
        ++noted_;
    }

    // The file name with hash of a bundle: see the rule in Manifest.cpp.
    static std::string BundleFileName(std::string_view name, std::string_view hash, bool plain);
    static std::string PackFileName(std::string_view file, std::string_view hash);

private:
    // Whether a path (or a file name) is that of a template or a scene, which get short names.
    static bool IsTemplateOrScene(std::string_view path) {
        if (path.size() < 7) return false;
        const char last = path.back();  // a cheap first test: most assets are neither
        return (last == 'b' && path.ends_with(".prefab")) || (last == 'r' && path.ends_with(".vantor"));
    }

    struct Issues;
    void DropBadIndices(Issues& issues);
    void RegisterDirectories();
    const Directory* FindDirectory(std::string_view path) const;
    void RegisterPacks();
    void NameBundles();
    void RegisterAssets(Issues& issues);
    void SetPath(ManifestAsset& asset);
    // The hashes of an asset's keys in the asset table; the short name (and its hash) only for a template or scene.
    struct KeyHashes {
        std::uint32_t path = 0, shortNameHash = 0;
        bool hasShortName = false;
        std::string_view shortName;
    };
    class Registrar;
    void RegisterAsset(std::uint32_t index, const KeyHashes& hashes);
    std::string_view KeyOf(std::uint32_t value) const;

    TextArena texts_;
    std::vector<std::int32_t> dependencies_;
    // Gathered by NoteAsset while reading, used up by the after-read step.
    std::vector<std::uint32_t> dirCounts_;
    std::size_t templates_ = 0;
    std::size_t noted_ = 0;
    std::size_t uncounted_ = 0;
    std::vector<Directory> directories_;
    NameTable directoryIndex_;            // path to position in directories_, keyed by NameTable::PathHash
    std::vector<std::uint32_t> dirOf_;    // position in directories_ of each entry of dirs
    std::vector<std::int32_t> directoryAssets_;
    std::vector<std::uint32_t> preorder_;  // positions in directories_, in pre-order of the directory tree
    NameTable nameWithAssets_;
    // The packs by name (nameWithPacks): the first of each name, then each one's next of the same name.
    static constexpr std::uint32_t kNoPack = 0xffffffffu;
    NameTable packsByName_;
    std::vector<std::uint32_t> nextPackOfName_;
};

template <>
struct JsonFormat<Manifest> {
    using Result = std::shared_ptr<Manifest>;
    static Result Empty() { return std::make_shared<Manifest>(); }
    static std::optional<Result> Parse(const std::string& text, std::string& error);
};

}  // namespace stashel
