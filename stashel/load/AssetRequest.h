#pragma once
// The load of the object (or of all objects) stored under one asset path, for a requested type: pooled and counted
// (LoadRequest.h), keyed by the path, the type's short name and whether all objects were asked for. Its strategy
// (AssetRequestHandler.h; settable through CreateHandler) loads the path's bundles, then the object from the
// asset's bundle. The request keeps its manifest entry's manifest alive until it is disposed. Main thread only.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/bundle/Type.h"
#include "stashel/core/Runtime.h"
#include "stashel/load/AssetRequestHandler.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"
#include "stashel/load/References.h"
#include "stashel/versions/Manifest.h"

namespace stashel {

class AssetRequest;

struct AssetRequestState : LoadTable<AssetRequest> {
    using HandlerFactory = std::function<std::unique_ptr<AssetRequestHandler>(AssetRequest&)>;
    static std::unique_ptr<AssetRequestHandler> MakeRuntimeHandler(AssetRequest& request);
    HandlerFactory CreateHandler = &MakeRuntimeHandler;

    // Beside `Loaded`: per manifest entry, the live request last loaded for it, so that a load of a loaded asset
    // finds its request by the entry's place instead of forming and looking up its key. A slot that is not null
    // holds a request that is in `Loaded` (it is emptied when the request leaves), whose own entry, type and
    // isAll decide whether it serves a load.
    AssetRequest*& Slot(const ManifestAsset& entry);
    std::unordered_map<const Manifest*, std::vector<AssetRequest*>> byEntry;
    const Manifest* lastManifest = nullptr;
    std::vector<AssetRequest*>* lastSlots = nullptr;
};

class AssetRequest : public LoadRequest {
    STASHEL_REQUEST(AssetRequest)
public:
    static inline AssetRequestState& state = Runtime::Area<AssetRequestState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;
    static inline auto& CreateHandler = state.CreateHandler;

    AssetRequest();
    ~AssetRequest() override;

    // One counted reference of the live load of the path and type, or of a new one; none for a path that the
    // current version set does not list.
    static std::shared_ptr<AssetRequest> Load(std::string_view path, const engine::Type& type, bool isAll = false);
    // The key of a load: the asset's path, "[" + the type's short name + "]", and "[all]" for a load of all objects.
    static std::string KeyOf(std::string_view path, const engine::Type& type, bool isAll);

    // What a finished load of the path holds, without counting or starting anything.
    static engine::Object* Get(std::string_view path, const engine::Type& type);
    static std::optional<std::vector<engine::Object*>> GetAll(std::string_view path, const engine::Type& type);

    std::unique_ptr<AssetRequestHandler> handler;
    engine::Ref<engine::Object> asset;                            // single-object loads
    std::optional<std::vector<engine::Ref<engine::Object>>> assets;  // loads of all objects
    bool isAll = false;
    HeldAsset info;  // until the request is disposed
    const engine::Type* type = nullptr;

    // The loaded objects as they are now (a destroyed one reads as null).
    std::optional<std::vector<engine::Object*>> allAssets() const;

    void LoadAsync() override;
    void Release() override;
    void RecycleAsync() override;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnWaitForCompletion() override;
    void OnDispose() override;

private:
    static AssetRequest* Find(std::string_view path, const engine::Type& type, bool isAll);

    References::Handle references_;  // the counts of `path`
};

}  // namespace stashel
