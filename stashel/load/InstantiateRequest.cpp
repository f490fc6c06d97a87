/*
 * Turns a loaded template into a scene instance within one OnUpdated call, once the asset load
 * made in OnStart is complete. The asset reference is kept until OnDispose, except when the asset
 * is no game object, where it is given back at once. `instanceId_` outlasts the instance, so
 * OnDispose can look for the autorelease cache even after the instance is gone.
 */
#include "stashel/load/InstantiateRequest.h"

#include <string>

#include "engine/scene/Template.h"
#include "engine/bundle/Type.h"
#include "stashel/load/AssetRequest.h"
#include "stashel/load/AutoreleaseCache.h"
#include "stashel/versions/Assets.h"

namespace stashel {

std::shared_ptr<InstantiateRequest> InstantiateRequest::InstantiateAsync(std::string_view path,
                                                                         engine::GameObject* parent,
                                                                         bool worldPositionStays) {
    const ManifestAsset* asset = nullptr;
    if (!Assets::Versions.TryGetAsset(path, asset)) return nullptr;
    return state.LoadNew([&](InstantiateRequest& request) {
        request.parent = parent;
        request.worldPositionStays = worldPositionStays;
        // The caller's text may be a short name; the entry's full path is stored, and as a copy,
        // because the entry is not held here.
        request.path = std::string(asset->path);
    });
}

void InstantiateRequest::OnStart() {
    _assetRequest = AssetRequest::Load(path, engine::Type::Of<engine::GameObject>());
}

void InstantiateRequest::OnUpdated() {
    if (!_assetRequest) {  // the path left the version set before the request started
        SetResult(Result::Failed, "_assetRequest == null");
        return;
    }
    progress = _assetRequest->progress;
    if (!_assetRequest->isDone()) return;
    if (_assetRequest->result == Result::Failed) {
        SetResult(Result::Failed, _assetRequest->error);
        return;
    }
    // Null both for a missing asset and for one of another type.
    auto* original = dynamic_cast<engine::GameObject*>(_assetRequest->asset.get());
    if (!original) {
        SetResult(Result::Failed, "gameObject == null");
        // Exchanged for null so that OnDispose does not release it a second time.
        std::exchange(_assetRequest, nullptr)->Release();
        return;
    }
    engine::GameObject* instance = engine::Instantiate(original, parent.get());
    if (!instance) {
        SetResult(Result::Failed, "gameObject == null");
        return;
    }
    gameObject = instance;
    instanceId_ = instance->GetInstanceID();
    SetResult(Result::Success);
    AutoreleaseCache::Get(instance)->Add(SelfAs());
}

void InstantiateRequest::OnDispose() {
    if (auto asset = std::exchange(_assetRequest, nullptr)) asset->Release();
    // Untied before the instance is destroyed below, so that its destruction does not release this
    // request again.
    if (instanceId_ != 0) {
        // Only a live cache: one for a destroyed instance has been released and may watch another object now.
        if (auto found = AutoreleaseCache::Caches.find(instanceId_); found != AutoreleaseCache::Caches.end())
            found->second->Remove(this);
    }
    engine::GameObject* instance = gameObject.get();
    if (!instance) return;  // nothing made, or the instance is gone: the request is not pooled
    engine::Object::DestroyImmediate(instance);
    // Cleared before pooling, so the next use of this object starts without the old instance or
    // its id.
    gameObject = nullptr;
    instanceId_ = 0;
    state.Pool(SelfAs<InstantiateRequest>());
    Reset();
}

}  // namespace stashel
