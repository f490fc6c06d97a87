#include "engine/bundle/AssetBundle.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <exception>

#include "engine/Failure.h"
#include "engine/bundle/BundleState.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/io/Json.h"
#include "engine/Player.h"
#include "engine/scene/Template.h"
#include "engine/bundle/TextAsset.h"
#include "engine/image/Texture2D.h"

namespace fs = std::filesystem;

namespace engine {
namespace {

// Textures are at most this many pixels a side (the device's largest), so a PNG header cannot make the decoder
// allocate much.
constexpr std::uint32_t kMaxTextureSide = Texture2D::kMaxImageSide;

BundleState& State() { return BundleState::Current(); }

std::uint32_t Be32(const std::string& bytes, size_t at) {
    std::uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

bool CheckPng(const std::string& bytes, std::string* error) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 24 || bytes.compare(0, 8, kSignature, 8) != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return Fail(error, "the texture is not a PNG image");
    const std::uint32_t width = Be32(bytes, 16), height = Be32(bytes, 20);
    if (width == 0 || height == 0 || width > kMaxTextureSide || height > kMaxTextureSide)
        return Fail(error, "the texture's size " + std::to_string(width) + "x" + std::to_string(height) +
                               " is out of range");
    return true;
}

// A text asset or a texture from its payload. (Templates are asset roots that the player keeps: LoadEntry.)
std::unique_ptr<Object> MakeObject(BundleEntryType type, std::string_view name, std::string&& bytes,
                                   std::string* error) {
    switch (type) {
        case BundleEntryType::TextAsset:
            return std::make_unique<TextAsset>(std::string(name), std::move(bytes));
        case BundleEntryType::Texture: {
            if (!CheckPng(bytes, error)) return nullptr;
            auto texture = std::make_unique<Texture2D>();
            if (!texture->LoadImage(bytes, error)) return nullptr;
            texture->name = std::string(name);
            return texture;
        }
        case BundleEntryType::Template:
        case BundleEntryType::Scene:
            break;
    }
    Fail(error, "a scene is loaded by the scene manager, not as an asset");
    return nullptr;
}

const Type& TypeOfEntry(BundleEntryType type) {
    switch (type) {
        case BundleEntryType::Template:
            return Type::Of<GameObject>();
        case BundleEntryType::TextAsset:
            return Type::Of<TextAsset>();
        case BundleEntryType::Texture:
            return Type::Of<Texture2D>();
        case BundleEntryType::Scene:
            break;
    }
    return Type::Of<Object>();
}

}  // namespace

AssetBundle::AssetBundle(fs::path path, std::uint64_t offset, BundleTable table, std::unique_ptr<BundleSource> source)
    : Object(path.filename().string()),
      path_(std::move(path)),
      offset_(offset),
      table_(std::move(table)),
      source_(std::move(source)),
      objects_(table_.entries.size()) {
    for (std::uint32_t i = 0; i < table_.entries.size(); ++i)
        if (!table_.entries[i].isSubObject) byPath_.push_back(i);
    byShortName_ = byPath_;
    auto byName = [](auto nameOf) {
        return [nameOf](std::uint32_t a, std::uint32_t b) {
            const std::string_view x = nameOf(a), y = nameOf(b);
            return x != y ? x < y : a < b;
        };
    };
    std::sort(byPath_.begin(), byPath_.end(), byName([this](std::uint32_t i) { return PathOf(i); }));
    std::sort(byShortName_.begin(), byShortName_.end(), byName([this](std::uint32_t i) { return ShortNameOf(i); }));
}

AssetBundle::~AssetBundle() = default;

AssetBundle* AssetBundle::LoadFromFile(const fs::path& path, std::uint64_t offset, std::string* error) {
    auto source = BundleSource::OpenFile(path, offset, error);
    if (!source) return nullptr;
    if (State().FindBundle(source->device, source->inode, offset)) {
        Fail(error, "the bundle at byte " + std::to_string(offset) + " of " + path.string() +
                        " cannot be loaded: it is loaded already");
        return nullptr;
    }
    return Open(std::move(source), path, offset, error);
}

AssetBundle* AssetBundle::LoadFromMemory(std::string bytes, std::string* error) {
    return Open(BundleSource::FromMemory(std::make_shared<const std::string>(std::move(bytes))), {}, 0, error);
}

AssetBundle* AssetBundle::Open(std::unique_ptr<BundleSource> source, fs::path path, std::uint64_t offset,
                               std::string* error) {
    std::string reason;
    auto table = ReadBundleTable(*source, &reason);
    if (!table) {
        Fail(error, (path.empty() ? std::string("bundle bytes") : path.string() + " at byte " + std::to_string(offset)) +
                        ": " + reason);
        return nullptr;
    }
    // The payloads are read from the file opened here while the bundle is loaded, without opening it again.
    source->KeepOpen();
    const std::uint64_t device = source->device, inode = source->inode;
    std::unique_ptr<AssetBundle> bundle(new AssetBundle(std::move(path), offset, std::move(*table), std::move(source)));
    return State().AddBundle(std::move(bundle), device, inode);
}

bool AssetBundle::IsLoaded(const fs::path& path, std::uint64_t offset) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return State().FindBundle(static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino), offset);
}

std::vector<AssetBundle*> AssetBundle::GetAllLoadedAssetBundles() { return State().Bundles(); }

double AssetBundle::AsyncLoadBudget() { return State().loadBudgetSeconds; }

void AssetBundle::SetAsyncLoadBudget(double seconds) { State().loadBudgetSeconds = seconds > 0 ? seconds : 0; }

std::size_t AssetBundle::QueuedAsyncLoads() { return State().queuedLoads(); }

std::optional<std::uint32_t> AssetBundle::Find(std::string_view name) const {
    auto first = [&](const std::vector<std::uint32_t>& sorted, auto nameOf) -> std::optional<std::uint32_t> {
        auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                   [&](std::uint32_t i, std::string_view key) { return nameOf(i) < key; });
        if (it == sorted.end() || nameOf(*it) != name) return std::nullopt;
        return *it;
    };
    if (auto found = first(byPath_, [this](std::uint32_t i) { return PathOf(i); })) return found;
    return first(byShortName_, [this](std::uint32_t i) { return ShortNameOf(i); });
}

bool AssetBundle::Contains(std::string_view name) const { return Find(name).has_value(); }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const BundleEntry& entry : table_.entries)
        if (!entry.isSubObject && entry.type != BundleEntryType::Scene) names.emplace_back(table_.Path(entry));
    return names;
}

std::vector<std::string> AssetBundle::GetAllScenePaths() const {
    std::vector<std::string> paths;
    for (const BundleEntry& entry : table_.entries)
        if (entry.type == BundleEntryType::Scene) paths.emplace_back(table_.Path(entry));
    return paths;
}

std::optional<std::string> AssetBundle::LoadSceneText(std::string_view name, std::string* error) const {
    auto index = Find(name);
    if (!index || table_.entries[*index].type != BundleEntryType::Scene) {
        Fail(error, "no scene " + std::string(name) + " in " + this->name);
        return std::nullopt;
    }
    const BundleEntry& entry = table_.entries[*index];
    std::string text;
    if (!source_->Read(entry.payloadOffset, entry.payloadSize, text, error) || !CheckJsonDepth(text, error))
        return std::nullopt;
    return text;
}

Object* AssetBundle::LoadEntry(std::uint32_t index, std::string* error) {
    if (Object* loaded = objects_[index].get()) return loaded;
    const BundleEntry& entry = table_.entries[index];
    const std::string_view shortName = table_.ShortName(entry);
    try {
        std::string bytes;
        if (auto ahead = State().TakeReadAhead(this, index))
            bytes = std::move(*ahead);
        else if (!source_->Read(entry.payloadOffset, entry.payloadSize, bytes, error))
            return nullptr;
        Object* object = nullptr;
        if (entry.type == BundleEntryType::Template) {
            if (!CheckJsonDepth(bytes, error)) return nullptr;
            object = Template::Parse(shortName, bytes, error);
        } else if (auto made = MakeObject(entry.type, shortName, std::move(bytes), error)) {
            object = State().KeepObject(std::move(made));
        }
        if (object) objects_[index] = object;
        return object;
    } catch (const std::exception& e) {
        Fail(error, std::string(table_.Path(entry)) + ": " + e.what());
        return nullptr;
    }
}

Object* AssetBundle::LoadAsset(std::string_view name, const Type& type, std::string* error) {
    auto index = Find(name);
    if (!index) {
        Fail(error, "no asset " + std::string(name) + " in " + this->name);
        return nullptr;
    }
    const BundleEntry& entry = table_.entries[*index];
    if (entry.type == BundleEntryType::Scene || !TypeOfEntry(entry.type).IsA(type)) {
        Fail(error, "the asset " + std::string(name) + " is no " + std::string(type.Name()));
        return nullptr;
    }
    return LoadEntry(*index, error);
}

std::optional<std::vector<Object*>> AssetBundle::LoadAssetWithSubAssets(std::string_view name, const Type& type,
                                                                        std::string* error) {
    auto index = Find(name);
    if (!index || table_.entries[*index].type == BundleEntryType::Scene) {
        Fail(error, "no asset " + std::string(name) + " in " + this->name);
        return std::nullopt;
    }
    const BundleEntry& entry = table_.entries[*index];
    std::vector<std::uint32_t> order{*index};
    for (std::uint32_t s = 0; s < entry.subObjectCount; ++s) order.push_back(table_.subObjects[entry.firstSubObject + s]);
    std::vector<Object*> objects;
    for (std::uint32_t i : order) {
        if (!TypeOfEntry(table_.entries[i].type).IsA(type)) continue;
        Object* object = LoadEntry(i, error);
        if (!object) return std::nullopt;
        objects.push_back(object);
    }
    if (objects.empty()) {
        Fail(error, "the asset " + std::string(name) + " has no " + std::string(type.Name()));
        return std::nullopt;
    }
    return objects;
}

void AssetBundle::AddUnreadEntries(std::string_view name, bool withSubObjects,
                                   std::vector<std::uint32_t>& entries) const {
    const auto index = Find(name);
    if (!index) return;
    auto add = [&](std::uint32_t i) {
        if (!objects_[i].get()) entries.push_back(i);
    };
    add(*index);
    if (!withSubObjects) return;
    const BundleEntry& entry = table_.entries[*index];
    for (std::uint32_t s = 0; s < entry.subObjectCount; ++s) add(table_.subObjects[entry.firstSubObject + s]);
}

// Read together only when it pays and the payloads allow it:
// 1. the entries in file order, each once; at least two of them, none overlapping the one before;
// 2. at most kMaxReadAhead bytes from the first to the end of the last, at least half of them the entries' own, so
//    that little is read for nothing (the bytes between go to a scratch buffer);
// 3. one scattered read straight into each entry's own buffer.
bool AssetBundle::ReadPayloads(std::vector<std::uint32_t>& entries,
                               std::vector<std::pair<std::uint32_t, std::optional<std::string>>>& payloads) const {
    constexpr std::uint64_t kMaxReadAhead = 1 << 20;
    auto offsetOf = [this](std::uint32_t i) { return table_.entries[i].payloadOffset; };
    std::sort(entries.begin(), entries.end(), [&](std::uint32_t a, std::uint32_t b) {
        return offsetOf(a) != offsetOf(b) ? offsetOf(a) < offsetOf(b) : a < b;
    });
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    if (entries.size() < 2) return false;
    // Payloads lie within the bundle (ReadBundleTable), so these sums do not overflow.
    const std::uint64_t low = offsetOf(entries.front());
    std::uint64_t end = low, wanted = 0, widestGap = 0;
    for (std::uint32_t i : entries) {
        const BundleEntry& entry = table_.entries[i];
        if (entry.payloadOffset < end) return false;
        widestGap = std::max(widestGap, entry.payloadOffset - end);
        end = entry.payloadOffset + entry.payloadSize;
        wanted += entry.payloadSize;
    }
    if (end - low > kMaxReadAhead || end - low > 2 * wanted) return false;
    std::string gap(static_cast<std::size_t>(widestGap), '\0');
    std::vector<BundleSource::Part> parts;
    parts.reserve(2 * entries.size());
    payloads.clear();
    payloads.reserve(entries.size());
    std::uint64_t at = low;
    for (std::uint32_t i : entries) {
        const BundleEntry& entry = table_.entries[i];
        if (entry.payloadOffset > at)
            parts.push_back({gap.data(), static_cast<std::size_t>(entry.payloadOffset - at)});
        std::string& bytes = payloads.emplace_back(i, std::string(static_cast<std::size_t>(entry.payloadSize), '\0'))
                                 .second.value();
        parts.push_back({bytes.data(), bytes.size()});
        at = entry.payloadOffset + entry.payloadSize;
    }
    if (!source_->ReadParts(low, parts, nullptr)) {
        payloads.clear();
        return false;
    }
    std::sort(payloads.begin(), payloads.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::Queue(std::string_view name, const Type& type, bool withSubObjects) {
    auto request = std::make_shared<AssetBundleRequest>(this, std::string(name), type, withSubObjects);
    State().QueueLoad(request);
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view name, const Type& type) {
    return Queue(name, type, false);
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetWithSubAssetsAsync(std::string_view name, const Type& type) {
    return Queue(name, type, true);
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    BundleState& state = State();
    if (unloadAllLoadedObjects) {
        for (Ref<Object>& ref : objects_) {
            Object* object = ref.get();
            if (auto* root = dynamic_cast<GameObject*>(object))
                SceneRuntime::Current().DestroyAsset(root);
            else if (object)
                state.DestroyObject(object);
        }
    }
    state.RemoveBundle(this);  // frees this bundle
}

AssetBundleRequest::AssetBundleRequest(AssetBundle* bundle, std::string name, const Type& type, bool withSubObjects)
    : bundle_(bundle), name_(std::move(name)), type_(type), withSubObjects_(withSubObjects) {}

void AssetBundleRequest::Finish() {
    if (done_) return;
    done_ = true;
    AssetBundle* bundle = bundle_.get();
    if (!bundle) {
        error_ = "the bundle was unloaded before " + name_ + " was loaded";
        return;
    }
    if (withSubObjects_) {
        auto objects = bundle->LoadAssetWithSubAssets(name_, type_, &error_);
        if (!objects) return;
        objects_.emplace();
        for (Object* object : *objects) objects_->emplace_back(object);
    } else if (Object* object = bundle->LoadAsset(name_, type_, &error_)) {
        objects_.emplace(1, Ref<Object>(object));
    }
    if (objects_) error_.clear();
}

Object* AssetBundleRequest::asset() {
    Finish();
    return objects_ && !objects_->empty() ? objects_->front().get() : nullptr;
}

std::optional<std::vector<Object*>> AssetBundleRequest::allAssets() {
    Finish();
    if (!objects_) return std::nullopt;
    std::vector<Object*> objects;
    objects.reserve(objects_->size());
    for (const Ref<Object>& object : *objects_) objects.push_back(object.get());
    return objects;
}

}  // namespace engine
