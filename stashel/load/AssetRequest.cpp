#include "stashel/load/AssetRequest.h"

#include "stashel/core/TextHash.h"
#include "stashel/load/AssetRequestHandler.h"
#include "stashel/load/References.h"
#include "stashel/versions/Assets.h"

namespace stashel {

std::unique_ptr<AssetRequestHandler> AssetRequestState::MakeRuntimeHandler(AssetRequest& request) {
    return std::make_unique<AssetRequestHandlerRuntime>(request);
}

AssetRequest*& AssetRequestState::Slot(const ManifestAsset& entry) {
    const Manifest* manifest = entry.manifest;
    if (manifest != lastManifest) {
        lastSlots = &byEntry[manifest];
        lastManifest = manifest;
    }
    // A manifest that went away leaves only empty slots (its requests left `Loaded` first, as they keep it alive),
    // so another manifest at its address may take them over at its own size.
    const auto count = manifest->assets.size();
    if (lastSlots->size() != count) lastSlots->assign(count, nullptr);
    return (*lastSlots)[static_cast<std::size_t>(&entry - manifest->assets.data())];
}

AssetRequest::AssetRequest() = default;
AssetRequest::~AssetRequest() = default;

namespace {

// Writes the key of a load into `key`, reusing its storage.
void FormKey(std::string& key, std::string_view path, const engine::Type& type, bool isAll) {
    key.clear();
    key.append(path).append("[").append(type.Name()).append("]");
    if (isAll) key.append("[all]");
}

// The key of the load being looked up or taken out: formed in one buffer, so that a lookup of a live load allocates
// nothing. It holds only until the next lookup, which a strategy factory may make: whatever keeps the key copies it
// first.
std::string& KeyBuffer() {
    static std::string buffer;
    return buffer;
}

}  // namespace

std::string AssetRequest::KeyOf(std::string_view path, const engine::Type& type, bool isAll) {
    std::string key;
    FormKey(key, path, type, isAll);
    return key;
}

std::shared_ptr<AssetRequest> AssetRequest::Load(std::string_view path, const engine::Type& type, bool isAll) {
    // The counts of a path's first load are written at random places in their tables: they are fetched while the
    // path is looked up (a path given by its short name fetches in vain).
    References::Prefetch(path);
    const ManifestAsset* entry = nullptr;
    if (!Assets::Versions.TryGetAsset(path, entry) || !entry->manifest) return nullptr;
    if (AssetRequest* live = state.Slot(*entry); live && live->info.get() == entry && live->type == &type &&
                                                  live->isAll == isAll) {
        auto request = live->SelfAs<AssetRequest>();
        request->LoadAsync();
        return request;
    }
    std::string& key = KeyBuffer();
    FormKey(key, entry->path, type, isAll);
    // Most often a first load: the key's slot in `Loaded` is fetched while the path's copy for a new request is made.
    Loaded.Prefetch(TextHash::Of(key));
    std::string ownPath(entry->path);
    auto request = state.Load(key, [&](AssetRequest& request) {
        request.isAll = isAll;
        request.info = Hold(*entry);
        request.type = &type;
        request.path = std::move(ownPath);
        request.handler = CreateHandler ? CreateHandler(request) : nullptr;
        if (!request.handler) request.handler = AssetRequestState::MakeRuntimeHandler(request);
    });
    // Only a request of this very entry takes the slot (a live one of the same key may be another manifest's), so
    // that it empties the slot itself when it leaves `Loaded`. Looked up again: making it may have loaded others.
    if (request->info.get() == entry) state.Slot(*entry) = request.get();
    return request;
}

AssetRequest* AssetRequest::Find(std::string_view path, const engine::Type& type, bool isAll) {
    const ManifestAsset* entry = nullptr;
    if (!Assets::Versions.TryGetAsset(path, entry)) return nullptr;
    std::string& key = KeyBuffer();
    FormKey(key, entry->path, type, isAll);
    auto found = Loaded.find(key);
    return found == Loaded.end() ? nullptr : found->second.get();
}

engine::Object* AssetRequest::Get(std::string_view path, const engine::Type& type) {
    AssetRequest* request = Find(path, type, false);
    engine::Object* object = request ? request->asset.get() : nullptr;
    return type.IsInstance(object) ? object : nullptr;
}

std::optional<std::vector<engine::Object*>> AssetRequest::GetAll(std::string_view path, const engine::Type& type) {
    AssetRequest* request = Find(path, type, true);
    if (!request) return std::nullopt;
    auto objects = request->allAssets();
    if (!objects) return std::nullopt;
    for (engine::Object* object : *objects)
        if (object && !type.IsInstance(object)) return std::nullopt;
    return objects;
}

std::optional<std::vector<engine::Object*>> AssetRequest::allAssets() const {
    if (!assets) return std::nullopt;
    std::vector<engine::Object*> objects;
    objects.reserve(assets->size());
    for (const auto& object : *assets) objects.push_back(object.get());
    return objects;
}

void AssetRequest::LoadAsync() {
    references_.Retain(path);
    LoadRequest::LoadAsync();
}

void AssetRequest::Release() {
    if (refCount() >= 1) references_.Release(path);
    LoadRequest::Release();
}

void AssetRequest::OnStart() { handler->OnStart(); }

void AssetRequest::OnUpdated() { handler->Update(); }

void AssetRequest::OnWaitForCompletion() { handler->WaitForCompletion(); }

// The key is formed again from the entry, type and isAll that made it, which stay until the request is disposed.
void AssetRequest::RecycleAsync() {
    if (!info || !type) return;
    std::string& key = KeyBuffer();
    FormKey(key, info->path, *type, isAll);
    state.Forget(key, *this);
    if (info->manifest) {
        AssetRequest*& slot = state.Slot(*info);
        if (slot == this) slot = nullptr;
    }
}

void AssetRequest::OnDispose() {
    state.Pool(SelfAs<AssetRequest>());
    if (handler) handler->Dispose();
    handler.reset();
    asset = nullptr;
    assets.reset();
    isAll = false;
    info = nullptr;
    type = nullptr;
    references_ = {};
}

}  // namespace stashel
