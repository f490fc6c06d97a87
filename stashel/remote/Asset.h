#pragma once
// The entry point of asset loads for the game code and the launcher: loads of one object or of all objects of an
// asset path for a type, asynchronous or finished within the call, and lookups of what is loaded; also the loads of
// remote images, avatar-part atlases and remote bytes (stashel/remote/). Each load counts
// one reference that the caller gives back with Release (LoadRequest.h). Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/GameObject.h"
#include "engine/bundle/Type.h"
#include "stashel/load/AssetRequest.h"
#include "stashel/load/InstantiateRequest.h"
#include "stashel/load/PreloadRequest.h"

namespace stashel {

class RemoteAssetRequest;
class RemoteImageRequest;
class UGCPartRemoteRequest;

class Asset {
public:
    // The load, complete on return (or none for a path that the version set does not list): bundles are read, and
    // downloaded when they must be, within the call.
    static std::shared_ptr<AssetRequest> Load(std::string_view path, const engine::Type& type);
    static std::shared_ptr<AssetRequest> LoadAsync(std::string_view path, const engine::Type& type);
    static std::shared_ptr<AssetRequest> LoadAll(std::string_view path, const engine::Type& type);
    static std::shared_ptr<AssetRequest> LoadAllAsync(std::string_view path, const engine::Type& type);

    template <class T>
    static std::shared_ptr<AssetRequest> Load(std::string_view path) {
        return Load(path, engine::Type::Of<T>());
    }
    template <class T>
    static std::shared_ptr<AssetRequest> LoadAsync(std::string_view path) {
        return LoadAsync(path, engine::Type::Of<T>());
    }
    template <class T>
    static std::shared_ptr<AssetRequest> LoadAll(std::string_view path) {
        return LoadAll(path, engine::Type::Of<T>());
    }
    template <class T>
    static std::shared_ptr<AssetRequest> LoadAllAsync(std::string_view path) {
        return LoadAllAsync(path, engine::Type::Of<T>());
    }

    // Loads and holds the bundles of the asset at `path` without the asset (PreloadRequest.h).
    static std::shared_ptr<PreloadRequest> PreloadAsync(std::string_view path);
    // An instance of the template at `path` under `parent` (none: a scene root), tied to the request
    // (InstantiateRequest.h).
    static std::shared_ptr<InstantiateRequest> InstantiateAsync(std::string_view path,
                                                                engine::GameObject* parent = nullptr,
                                                                bool worldPositionStays = false);

    // The object of a finished load of the path for T (none before, or for another type), without counting.
    template <class T>
    static T* Get(std::string_view path) {
        return static_cast<T*>(AssetRequest::Get(path, engine::Type::Of<T>()));
    }
    // The objects of a finished load of all objects of the path for T.
    template <class T>
    static std::optional<std::vector<T*>> GetAll(std::string_view path) {
        auto objects = AssetRequest::GetAll(path, engine::Type::Of<T>());
        if (!objects) return std::nullopt;
        std::vector<T*> typed;
        typed.reserve(objects->size());
        for (engine::Object* object : *objects) typed.push_back(static_cast<T*>(object));
        return typed;
    }

    // Remote loads. An "https://" address is fetched once and kept in the remote-file cache (which SandboxStorage's
    // Init makes active); any other absolute address or path is read on every load. None, with an error line, for
    // an address that is empty or not absolute.
    static std::shared_ptr<RemoteImageRequest> LoadRemoteImageAsync(const std::string& path);
    // The same load, ended within the call (its transfer and web requests move inside it).
    static std::shared_ptr<RemoteImageRequest> LoadRemoteImage(const std::string& path);
    static std::shared_ptr<UGCPartRemoteRequest> LoadUGCPartRemoteImageAsync(int32_t textureCount,
                                                                            const std::string& downloadPath,
                                                                            const std::string& originPath);
    static std::shared_ptr<RemoteAssetRequest> LoadRemoteAssetAsync(const std::string& path);
    // The content of the address, loaded within the call; its load is released before this returns, and the bytes
    // stay valid. None after the line "LoadRemoteAssetSync Error: <path>: <error>" when the load fails.
    static std::shared_ptr<const std::string> LoadRemoteAssetSync(const std::string& path);
};

}  // namespace stashel
