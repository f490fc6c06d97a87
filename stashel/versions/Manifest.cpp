#include "stashel/versions/Manifest.h"

#include <algorithm>
#include <cstring>

#include "stashel/core/Logger.h"

namespace stashel {
namespace {

constexpr std::uint32_t kShortName = 0x80000000u;  // marks a short-name entry of the asset table

template <class List>
bool InRange(const List& list, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < list.size();
}

// The extension of a bundle name: from the last "." of its last path component, unless that component has none
// or ends with it.
std::string_view ExtensionOf(std::string_view name) {
    const auto slash = name.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == last.size()) return {};
    return last.substr(dot);
}

void AppendWithout(std::string& out, std::string_view text, std::string_view removed) {
    std::size_t from = 0;
    for (auto at = text.find(removed); at != std::string_view::npos; at = text.find(removed, from)) {
        out.append(text.substr(from, at - from));
        from = at + removed.size();
    }
    out.append(text.substr(from));
}

void AppendBundleFileName(std::string& out, std::string_view name, std::string_view hash, bool plain) {
    if (plain) {
        out.append(name);
        return;
    }
    const std::string_view extension = ExtensionOf(name);
    if (extension.empty()) {
        out.append(name).append("_").append(hash);
        return;
    }
    AppendWithout(out, name, extension);
    out.append("_").append(hash).append(extension);
}

std::string_view ShortNameOf(std::string_view path) {
    path = path.substr(path.rfind('/') + 1);
    return path.substr(0, path.rfind('.'));
}

inline bool IsTemplateOrScene(std::string_view path) {
    if (path.size() < 7) return false;
    const char last = path.back();  // a cheap first test: most assets are neither
    return (last == 'b' && path.ends_with(".prefab")) || (last == 'r' && path.ends_with(".vantor"));
}

}  // namespace

const ManifestBundle* ManifestAsset::mainBundle() const {
    if (!manifest || !InRange(manifest->bundles, bundle)) return nullptr;
    return &manifest->bundles[static_cast<std::size_t>(bundle)];
}

void AssetPack::OnDeserialize() {
    _assets.reserve(assets.size());
    for (const AssetLocation& location : assets)
        _assets[manifest->bundles[static_cast<std::size_t>(location.id)].name] = location;
}

bool AssetPack::Contains(std::string_view asset) const { return _assets.contains(asset); }

bool AssetPack::TryGetAsset(std::string_view asset, const AssetLocation*& result) const {
    auto it = _assets.find(asset);
    result = it == _assets.end() ? nullptr : &it->second;
    return result != nullptr;
}

std::string Manifest::BundleFileName(std::string_view name, std::string_view hash, bool plain) {
    std::string out;
    AppendBundleFileName(out, name, hash, plain);
    return out;
}

std::string Manifest::PackFileName(std::string_view file, std::string_view hash) {
    std::string out;
    const std::string replacement = std::string("_").append(hash).append(AssetPack::Extension);
    std::size_t from = 0;
    for (auto at = file.find(AssetPack::Extension); at != std::string_view::npos;
         at = file.find(AssetPack::Extension, from)) {
        out.append(file.substr(from, at - from)).append(replacement);
        from = at + AssetPack::Extension.size();
    }
    out.append(file.substr(from));
    return out;
}

// Out-of-range indices found while reading: counted, and the first one described, for one error line.
struct Manifest::Issues {
    std::size_t count = 0;
    std::string first;
    void Add(const char* what, std::size_t at, std::int64_t value) {
        if (count++ == 0) first = std::string(what) + "[" + std::to_string(at) + "] = " + std::to_string(value);
    }
};

void Manifest::OnDeserialize() {
    Issues issues;
    DropBadIndices(issues);
    RegisterDirectories();
    RegisterPacks();
    NameBundles();
    RegisterAssets(issues);
    if (issues.count > 0)
        Logger::E("Manifest " + build + ": skipped " + std::to_string(issues.count) +
                  " out-of-range indices, first " + issues.first);
}

void Manifest::DropBadIndices(Issues& issues) {
    auto keepValid = [&](std::vector<std::int32_t>& indices, const char* what, std::size_t at) {
        std::erase_if(indices, [&](std::int32_t index) {
            if (InRange(bundles, index)) return false;
            issues.Add(what, at, index);
            return true;
        });
    };
    keepValid(changes, "changes", 0);
    for (std::size_t i = 0; i < bundles.size(); ++i) {
        ManifestBundle& bundle = bundles[i];
        keepValid(bundle.deps, "deps of bundle", i);
        if (bundle.pack >= 0 && !InRange(packs, bundle.pack)) {
            issues.Add("pack of bundle", i, bundle.pack);
            bundle.pack = -1;
        }
    }
    for (std::size_t i = 0; i < packs.size(); ++i)
        std::erase_if(packs[i].assets, [&](const AssetLocation& location) {
            if (InRange(bundles, location.id)) return false;
            issues.Add("location id of pack", i, location.id);
            return true;
        });
}

void Manifest::RegisterDirectories() {
    directories_.reserve(dirs.size());
    for (std::string_view dir : dirs) {
        for (std::string_view path = dir;;) {
            if (!directoryIndex_.try_emplace(path, static_cast<std::uint32_t>(directories_.size())).second) break;
            directories_.push_back({path, {}});
            const auto slash = path.rfind('/');
            if (slash == std::string_view::npos) break;
            path = path.substr(0, slash);
        }
    }
    // Every key's ancestors are keys too, so walking each key up its "/" cuts finds all the directories it is in.
    for (std::uint32_t i = 0; i < directories_.size(); ++i) {
        for (std::string_view path = directories_[i].path;;) {
            directories_[directoryIndex_.at(path)].subtree.push_back(i);
            const auto slash = path.rfind('/');
            if (slash == std::string_view::npos) break;
            path = path.substr(0, slash);
        }
    }
}

void Manifest::RegisterPacks() {
    for (std::uint32_t i = 0; i < packs.size(); ++i) {
        AssetPack& pack = packs[i];
        pack.manifest = this;
        pack.OnDeserialize();
        pack.nameWithAppendHash = texts_.Copy(PackFileName(pack.file, pack.hash));
        nameWithPacks_[pack.name].push_back(i);
    }
}

void Manifest::NameBundles() {
    const bool plainNames = build.starts_with("sonvar");
    std::string scratch;
    for (ManifestBundle& bundle : bundles) {
        bundle.manifest = this;
        if (plainNames || bundle.raw) {
            bundle.nameWithAppendHash = bundle.name;
            continue;
        }
        scratch.clear();
        AppendBundleFileName(scratch, bundle.name, bundle.hash, false);
        bundle.nameWithAppendHash = texts_.Copy(scratch);
    }
}

void Manifest::NoteAsset(const ManifestAsset& asset) {
    if (dirCounts_.size() < dirs.size()) dirCounts_.resize(dirs.size(), 0);
    if (asset.dir >= 0 && static_cast<std::size_t>(asset.dir) < dirCounts_.size())
        ++dirCounts_[static_cast<std::size_t>(asset.dir)];
    if (!asset.auto_ && IsTemplateOrScene(asset.name)) ++templates_;
    ++noted_;
}

void Manifest::RegisterAssets(Issues& issues) {
    std::vector<std::uint32_t> dirOf(dirs.size());
    for (std::size_t d = 0; d < dirs.size(); ++d) dirOf[d] = directoryIndex_.at(dirs[d]);
    if (noted_ != assets.size()) {
        // The reader gave no counts: take them here.
        dirCounts_.assign(dirs.size(), 0);
        templates_ = 0;
        for (const ManifestAsset& asset : assets) {
            if (InRange(dirs, asset.dir)) ++dirCounts_[static_cast<std::size_t>(asset.dir)];
            if (!asset.auto_ && IsTemplateOrScene(asset.name)) ++templates_;
        }
    }
    // Room for every directory's list and for the asset table, so that little grows while registering (the counts
    // may be a little high: they include assets that turn out to be unusable).
    std::vector<std::uint32_t> perDirectory(directories_.size());
    for (std::size_t d = 0; d < dirCounts_.size() && d < dirs.size(); ++d) perDirectory[dirOf[d]] += dirCounts_[d];
    std::vector<std::uint32_t>().swap(dirCounts_);
    for (std::size_t d = 0; d < directories_.size(); ++d) directories_[d].assets.reserve(perDirectory[d]);
    nameWithAssets_.Reserve(assets.size() + templates_);

    // An asset with a bad directory or bundle stays in its place (ids are positions) but is not registered; one
    // with a bad id is left out of its directory's list. Each path is hashed as it is written, while it is in the
    // cache; the table's slots are then fetched a few inserts ahead, because each insert lands somewhere random.
    std::vector<std::uint32_t> registered, hashes;
    registered.reserve(assets.size());
    hashes.reserve(assets.size());
    for (std::uint32_t i = 0; i < assets.size(); ++i) {
        ManifestAsset& asset = assets[i];
        asset.manifest = this;
        const bool dirValid = InRange(dirs, asset.dir), bundleValid = InRange(bundles, asset.bundle);
        const bool idValid = InRange(assets, asset.id);
        if (!dirValid) issues.Add("dir of asset", i, asset.dir);
        if (!bundleValid) issues.Add("bundle of asset", i, asset.bundle);
        if (!idValid) issues.Add("id of asset", i, asset.id);
        if (!dirValid || !bundleValid) {
            asset.name = texts_.Copy(asset.name);
            continue;
        }
        hashes.push_back(SetPath(asset));
        registered.push_back(i);
        if (idValid) directories_[dirOf[static_cast<std::size_t>(asset.dir)]].assets.push_back(asset.id);
    }
    constexpr std::size_t kAhead = 8;
    for (std::size_t k = 0; k < registered.size(); ++k) {
        if (k + kAhead < registered.size()) nameWithAssets_.Prefetch(hashes[k + kAhead]);
        RegisterAsset(registered[k], hashes[k]);
    }
}

std::uint32_t Manifest::SetPath(ManifestAsset& asset) {
    const std::string_view dir = dirs[static_cast<std::size_t>(asset.dir)];
    char* path = texts_.Allocate(dir.size() + 1 + asset.name.size());
    std::memcpy(path, dir.data(), dir.size());
    path[dir.size()] = '/';
    std::memcpy(path + dir.size() + 1, asset.name.data(), asset.name.size());
    asset.path = {path, dir.size() + 1 + asset.name.size()};
    asset.name = asset.path.substr(dir.size() + 1);
    return NameTable::Hash(asset.path);
}

std::string_view Manifest::KeyOf(std::uint32_t value) const {
    const std::string_view path = assets[value & ~kShortName].path;
    return (value & kShortName) ? ShortNameOf(path) : path;
}

void Manifest::RegisterAsset(std::uint32_t index, std::uint32_t pathHash) {
    auto keyOf = [this](std::uint32_t value) { return KeyOf(value); };
    const ManifestAsset& asset = assets[index];
    nameWithAssets_.Assign(asset.path, pathHash, index, keyOf);
    if (asset.auto_ || !IsTemplateOrScene(asset.path)) return;
    const std::string_view shortName = ShortNameOf(asset.path);
    if (const std::uint32_t* taken = nameWithAssets_.Find(shortName, keyOf)) {
        Logger::W(std::string(shortName) + " already exist " + std::string(assets[*taken & ~kShortName].path));
        return;
    }
    nameWithAssets_.Assign(shortName, index | kShortName, keyOf);
}

bool Manifest::TryGetAsset(std::string_view path, const ManifestAsset*& asset) const {
    const std::uint32_t* found = nameWithAssets_.Find(path, [this](std::uint32_t value) { return KeyOf(value); });
    asset = found ? &assets[*found & ~kShortName] : nullptr;
    return asset != nullptr;
}

bool Manifest::ContainsAsset(std::string_view path) const {
    const ManifestAsset* asset = nullptr;
    return TryGetAsset(path, asset);
}

bool Manifest::IsDirectory(std::string_view path) const { return directoryIndex_.contains(path); }

std::vector<std::int32_t> Manifest::GetAssets(std::string_view dir, bool recursion) const {
    // A key that begins with `dir` followed by "/" has `dir` among its ancestors, which are keys too; so when
    // `dir` is no key, nothing is below it either.
    auto it = directoryIndex_.find(dir);
    if (it == directoryIndex_.end()) return {};
    const Directory& directory = directories_[it->second];
    if (!recursion) return directory.assets;
    std::vector<std::int32_t> ids;
    for (std::uint32_t below : directory.subtree)
        ids.insert(ids.end(), directories_[below].assets.begin(), directories_[below].assets.end());
    return ids;
}

const ManifestBundle* Manifest::GetBundle(std::string_view assetPath) const {
    const ManifestAsset* asset = nullptr;
    return TryGetAsset(assetPath, asset) ? asset->mainBundle() : nullptr;
}

std::vector<const ManifestBundle*> Manifest::GetDependencies(const ManifestBundle& bundle) const {
    std::vector<const ManifestBundle*> result;
    result.reserve(bundle.deps.size());
    for (std::int32_t index : bundle.deps)
        if (InRange(bundles, index)) result.push_back(&bundles[static_cast<std::size_t>(index)]);
    return result;
}

std::vector<std::string_view> Manifest::GetChanges() const {
    std::vector<std::string_view> names;
    if (changes.empty()) {
        names.reserve(bundles.size());
        for (const ManifestBundle& bundle : bundles) names.push_back(bundle.nameWithAppendHash);
        return names;
    }
    names.reserve(changes.size());
    for (std::int32_t index : changes) names.push_back(bundles[static_cast<std::size_t>(index)].nameWithAppendHash);
    return names;
}

bool Manifest::TryGetAssetPacks(std::string_view assetPack, std::vector<const AssetPack*>& result) const {
    result.clear();
    auto it = nameWithPacks_.find(assetPack);
    if (it == nameWithPacks_.end()) return false;
    for (std::uint32_t index : it->second) result.push_back(&packs[index]);
    return true;
}

}  // namespace stashel
