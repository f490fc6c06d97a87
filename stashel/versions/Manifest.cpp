#include "stashel/versions/Manifest.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

#include "stashel/core/Logger.h"

namespace stashel {
namespace {

constexpr std::uint32_t kShortName = 0x80000000u;  // marks a short-name entry of the asset table

template <class List>
bool InRange(const List& list, std::int64_t index) {
    return index >= 0 && static_cast<std::uint64_t>(index) < list.size();
}

// The extension of a bundle name: from the last "." of its last path component, unless that component has none
// or ends with it. One pass from the end, which stops at the extension's "." (most names end with a short one).
std::string_view ExtensionOf(std::string_view name) {
    for (std::size_t at = name.size(); at-- > 0;) {
        if (name[at] == '/') return {};
        if (name[at] == '.') return at + 1 == name.size() ? std::string_view() : name.substr(at);
    }
    return {};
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

// Every ".assets" of a pack's file name becomes "_" + hash + ".assets".
void AppendPackFileName(std::string& out, std::string_view file, std::string_view hash) {
    std::size_t from = 0;
    for (auto at = file.find(AssetPack::Extension); at != std::string_view::npos;
         at = file.find(AssetPack::Extension, from)) {
        out.append(file.substr(from, at - from)).append("_").append(hash).append(AssetPack::Extension);
        from = at + AssetPack::Extension.size();
    }
    out.append(file.substr(from));
}

// The last path component without its extension, in one pass from the end.
std::string_view ShortNameOf(std::string_view path) {
    std::size_t end = std::string_view::npos;  // the last "." of the last component
    std::size_t at = path.size();
    for (; at > 0 && path[at - 1] != '/'; --at)
        if (end == std::string_view::npos && path[at - 1] == '.') end = at - 1;
    const std::string_view last = path.substr(at);
    return end == std::string_view::npos ? last : last.substr(0, end - at);
}

}  // namespace

const ManifestBundle* ManifestAsset::mainBundle() const {
    if (!manifest || !InRange(manifest->bundles, bundle)) return nullptr;
    return &manifest->bundles[static_cast<std::size_t>(bundle)];
}

std::string_view AssetPack::BundleNameAt(std::uint32_t location) const {
    return manifest->bundles[static_cast<std::size_t>(assets[location].id)].name;
}

void AssetPack::OnDeserialize() {
    auto keyOf = [this](std::uint32_t location) { return BundleNameAt(location); };
    _assets.Reserve(assets.size());
    for (std::uint32_t i = 0; i < assets.size(); ++i) _assets.Assign(BundleNameAt(i), i, keyOf);
}

bool AssetPack::Contains(std::string_view asset) const {
    const AssetLocation* location = nullptr;
    return TryGetAsset(asset, location);
}

bool AssetPack::TryGetAsset(std::string_view asset, const AssetLocation*& result) const {
    const std::uint32_t* found = _assets.Find(asset, [this](std::uint32_t location) { return BundleNameAt(location); });
    result = found ? &assets[*found] : nullptr;
    return result != nullptr;
}

std::string Manifest::BundleFileName(std::string_view name, std::string_view hash, bool plain) {
    std::string out;
    AppendBundleFileName(out, name, hash, plain);
    return out;
}

std::string Manifest::PackFileName(std::string_view file, std::string_view hash) {
    std::string out;
    AppendPackFileName(out, file, hash);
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
        // The valid entries move up in the bundle's own part of the list.
        std::size_t kept = bundle.deps.offset();
        for (std::int32_t index : bundle.deps) {
            if (InRange(bundles, index)) dependencies_[kept++] = index;
            else issues.Add("deps of bundle", i, index);
        }
        bundle.deps = IndexList(dependencies_, bundle.deps.offset(), kept - bundle.deps.offset());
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

// 1. Each path of `dirs` is hashed in one pass that also gives the hashes of all its ancestors.
// 2. From the path up through its ancestors, each one not yet known is registered, until a known one (or a path
//    without "/") ends the walk; each registered directory's parent is the next one up.
// 3. The parent links give each directory its list of children, and one walk over the tree, without recursion
//    (a path may be thousands of levels deep), numbers the directories in pre-order: a directory and everything
//    below it are then one range of that order.
// Time and memory stay proportional to the total length of `dirs`, however deep the paths are.
void Manifest::RegisterDirectories() {
    constexpr std::uint32_t kTop = 0xffffffffu;
    auto keyOf = [this](std::uint32_t value) { return directories_[value].path; };
    std::vector<std::uint32_t> parents;
    directories_.reserve(dirs.size());
    directoryIndex_.Reserve(dirs.size());
    dirOf_.resize(dirs.size());
    std::vector<std::pair<std::size_t, std::uint32_t>> prefixes;  // (length, hash) of a path and its ancestors
    for (std::size_t d = 0; d < dirs.size(); ++d) {
        const std::string_view path = dirs[d];
        prefixes.clear();
        NameTable::PathHashes(path, [&](std::size_t length, std::uint32_t hash) { prefixes.emplace_back(length, hash); });
        std::uint32_t child = kTop;  // the directory registered in the previous step of this walk
        for (auto prefix = prefixes.rbegin(); prefix != prefixes.rend(); ++prefix) {
            const std::string_view ancestor = path.substr(0, prefix->first);
            const auto fresh = static_cast<std::uint32_t>(directories_.size());
            const std::uint32_t* known = directoryIndex_.Add(ancestor, prefix->second, fresh, keyOf);
            (child == kTop ? dirOf_[d] : parents[child]) = known ? *known : fresh;
            if (known) break;
            directories_.push_back({ancestor});
            parents.push_back(kTop);
            child = fresh;
        }
    }
    // Children lists in registration order (first child, next sibling); the top directories are one more list.
    const auto count = static_cast<std::uint32_t>(directories_.size());
    std::vector<std::uint32_t> firstChild(count, kTop), nextSibling(count, kTop);
    std::uint32_t firstTop = kTop;
    for (std::uint32_t i = count; i-- > 0;) {
        std::uint32_t& first = parents[i] == kTop ? firstTop : firstChild[parents[i]];
        nextSibling[i] = first;
        first = i;
    }
    preorder_.clear();
    preorder_.reserve(count);
    for (std::uint32_t at = firstTop; at != kTop;) {
        directories_[at].subtreeBegin = static_cast<std::uint32_t>(preorder_.size());
        preorder_.push_back(at);
        if (firstChild[at] != kTop) {
            at = firstChild[at];
            continue;
        }
        // Up from a leaf: every directory left on the way has its whole subtree numbered.
        for (; at != kTop; at = parents[at]) {
            directories_[at].subtreeEnd = static_cast<std::uint32_t>(preorder_.size());
            if (nextSibling[at] != kTop) {
                at = nextSibling[at];
                break;
            }
        }
    }
}

// The packs by name: a table from a name to the first pack of that name, and from each pack to the next one of its
// name, so that a name's packs come in manifest order without a list of their own.
void Manifest::RegisterPacks() {
    auto keyOf = [this](std::uint32_t value) { return packs[value].name; };
    packsByName_.Reserve(packs.size());
    nextPackOfName_.assign(packs.size(), kNoPack);
    std::vector<std::uint32_t> lastOfName(packs.size(), kNoPack);  // by the first pack of a name
    std::string scratch;
    for (std::uint32_t i = 0; i < packs.size(); ++i) {
        AssetPack& pack = packs[i];
        pack.manifest = this;
        pack.OnDeserialize();
        scratch.clear();
        AppendPackFileName(scratch, pack.file, pack.hash);
        pack.nameWithAppendHash = texts_.Copy(scratch);
        const std::uint32_t* first = packsByName_.Add(pack.name, NameTable::Hash(pack.name), i, keyOf);
        if (!first) {
            lastOfName[i] = i;
            continue;
        }
        nextPackOfName_[lastOfName[*first]] = i;
        lastOfName[*first] = i;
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
        // Most names hold their extension once, at their end: those are put together in place.
        const std::string_view extension = ExtensionOf(bundle.name);
        const std::size_t stem = bundle.name.size() - extension.size();
        if (extension.empty()) {
            bundle.nameWithAppendHash = texts_.Concat({bundle.name, "_", bundle.hash});
        } else if (bundle.name.substr(0, stem).find('.') == std::string_view::npos ||
                   bundle.name.find(extension) == stem) {
            bundle.nameWithAppendHash = texts_.Concat({bundle.name.substr(0, stem), "_", bundle.hash, extension});
        } else {
            scratch.clear();
            AppendBundleFileName(scratch, bundle.name, bundle.hash, false);
            bundle.nameWithAppendHash = texts_.Copy(scratch);
        }
    }
}

// Registers the assets in the order they are made ready, a little behind, while their records are still in the
// cache from being made ready, so that registering makes no pass of its own over them:
// 1. a path is hashed kLag assets after it was written, when its bytes have left the store buffer;
// 2. each insert lands somewhere random in the table, so its slot is fetched as its key is hashed, kAhead inserts
//    before it.
class Manifest::Registrar {
public:
    explicit Registrar(Manifest& manifest) : m_(manifest) {}

    void Add(std::uint32_t index) {
        ready_[added_++ % kRing] = index;
        if (added_ <= kLag) return;
        Step();
    }
    void Finish() {
        while (hashed_ < added_) Step();
        while (inserted_ < added_) InsertNext();
    }

private:
    static constexpr std::size_t kLag = 8, kAhead = 8;

    // Hashes the next asset, first inserting the oldest hashed one when the ring of hashes is full.
    void Step() {
        if (hashed_ - inserted_ == kAhead) InsertNext();
        Prepare(hashed_);
        ++hashed_;
    }
    void InsertNext() {
        m_.RegisterAsset(ready_[inserted_ % kRing], ahead_[inserted_ % kAhead]);
        ++inserted_;
    }

    void Prepare(std::size_t k) {
        const ManifestAsset& asset = m_.assets[ready_[k % kRing]];
        KeyHashes& hashes = ahead_[k % kAhead];
        hashes.path = NameTable::Hash(asset.path);
        m_.nameWithAssets_.Prefetch(hashes.path);
        hashes.hasShortName = !asset.auto_ && IsTemplateOrScene(asset.name);
        if (!hashes.hasShortName) return;
        hashes.shortName = ShortNameOf(asset.name);
        hashes.shortNameHash = NameTable::Hash(hashes.shortName);
        m_.nameWithAssets_.Prefetch(hashes.shortNameHash);
    }

    Manifest& m_;
    // The assets made ready and not yet inserted: at most kLag + kAhead + 1 of them.
    static constexpr std::size_t kRing = 32;
    static_assert(kRing > kLag + kAhead);
    std::array<std::uint32_t, kRing> ready_;
    std::array<KeyHashes, kAhead> ahead_;
    std::size_t added_ = 0, hashed_ = 0, inserted_ = 0;
};

void Manifest::RegisterAssets(Issues& issues) {
    if (noted_ != assets.size() || uncounted_ > 0) {
        // The reader gave no counts, or some before all the directories were known: take them here. The
        // directories' lists are sized by these counts.
        dirCounts_.assign(dirs.size(), 0);
        templates_ = 0;
        for (const ManifestAsset& asset : assets) {
            if (InRange(dirs, asset.dir)) ++dirCounts_[static_cast<std::size_t>(asset.dir)];
            if (!asset.auto_ && IsTemplateOrScene(asset.name)) ++templates_;
        }
    }
    // Room for every directory's list and for the asset table, so that nothing grows while registering (the counts
    // may be a little high: they include assets that turn out to be unusable).
    std::vector<std::uint32_t> perDirectory(directories_.size());
    for (std::size_t d = 0; d < dirCounts_.size() && d < dirs.size(); ++d) perDirectory[dirOf_[d]] += dirCounts_[d];
    std::vector<std::uint32_t>().swap(dirCounts_);
    std::uint32_t offset = 0;
    for (std::size_t d = 0; d < directories_.size(); ++d) {
        directories_[d].assetsBegin = directories_[d].assetsEnd = offset;
        offset += perDirectory[d];
    }
    directoryAssets_.resize(offset);
    nameWithAssets_.Reserve(assets.size() + templates_);

    // An asset with a bad directory or bundle stays in its place (ids are positions) but is not registered; one
    // with a bad id is left out of its directory's list.
    Registrar registrar(*this);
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
        SetPath(asset);
        registrar.Add(i);
        if (idValid) {
            Directory& directory = directories_[dirOf_[static_cast<std::size_t>(asset.dir)]];
            directoryAssets_[directory.assetsEnd++] = asset.id;
        }
    }
    registrar.Finish();
}

void Manifest::SetPath(ManifestAsset& asset) {
    const std::string_view dir = dirs[static_cast<std::size_t>(asset.dir)];
    char* path = texts_.Allocate(dir.size() + 1 + asset.name.size());
    std::memcpy(path, dir.data(), dir.size());
    path[dir.size()] = '/';
    std::memcpy(path + dir.size() + 1, asset.name.data(), asset.name.size());
    asset.path = {path, dir.size() + 1 + asset.name.size()};
    asset.name = asset.path.substr(dir.size() + 1);
}

// A registered asset's name is the tail of its path after its directory, so its short name is found in the name.
std::string_view Manifest::KeyOf(std::uint32_t value) const {
    const ManifestAsset& asset = assets[value & ~kShortName];
    return (value & kShortName) ? ShortNameOf(asset.name) : asset.path;
}

void Manifest::RegisterAsset(std::uint32_t index, const KeyHashes& hashes) {
    auto keyOf = [this](std::uint32_t value) { return KeyOf(value); };
    const ManifestAsset& asset = assets[index];
    nameWithAssets_.Assign(asset.path, hashes.path, index, keyOf);
    if (!hashes.hasShortName) return;
    const std::string_view shortName = hashes.shortName;
    if (const std::uint32_t* taken = nameWithAssets_.Add(shortName, hashes.shortNameHash, index | kShortName, keyOf))
        Logger::W(std::string(shortName) + " already exist " + std::string(assets[*taken & ~kShortName].path));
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

bool Manifest::IsDirectory(std::string_view path) const { return FindDirectory(path) != nullptr; }

const Manifest::Directory* Manifest::FindDirectory(std::string_view path) const {
    auto keyOf = [this](std::uint32_t value) { return directories_[value].path; };
    const std::uint32_t* found = directoryIndex_.Find(path, NameTable::PathHash(path), keyOf);
    return found ? &directories_[*found] : nullptr;
}

std::vector<std::int32_t> Manifest::GetAssets(std::string_view dir, bool recursion) const {
    // A key that begins with `dir` followed by "/" has `dir` among its ancestors, which are keys too; so when
    // `dir` is no key, nothing is below it either.
    const Directory* directory = FindDirectory(dir);
    if (!directory) return {};
    auto assetsOf = [this](const Directory& d) {
        return std::span(directoryAssets_).subspan(d.assetsBegin, d.assetsEnd - d.assetsBegin);
    };
    if (!recursion) {
        const auto ids = assetsOf(*directory);
        return {ids.begin(), ids.end()};
    }
    // The directories below come in pre-order; the answer lists them in the order they were registered.
    std::vector<std::uint32_t> below(preorder_.begin() + directory->subtreeBegin,
                                     preorder_.begin() + directory->subtreeEnd);
    std::sort(below.begin(), below.end());
    std::size_t total = 0;
    for (std::uint32_t d : below) total += assetsOf(directories_[d]).size();
    std::vector<std::int32_t> ids;
    ids.reserve(total);
    for (std::uint32_t d : below) {
        const auto listed = assetsOf(directories_[d]);
        ids.insert(ids.end(), listed.begin(), listed.end());
    }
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
    const std::uint32_t* first =
        packsByName_.Find(assetPack, [this](std::uint32_t value) { return packs[value].name; });
    if (!first) return false;
    for (std::uint32_t at = *first; at != kNoPack; at = nextPackOfName_[at]) result.push_back(&packs[at]);
    return true;
}

}  // namespace stashel
