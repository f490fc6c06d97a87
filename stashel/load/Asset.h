#pragma once
// The entry point of asset loads for the game code and the launcher: loads of one object or of all objects of an
// asset path for a type, asynchronous or finished within the call, and lookups of what is loaded. Each load counts
// one reference that the caller gives back with Release (LoadRequest.h). Main thread only.
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Type.h"
#include "stashel/load/AssetRequest.h"

namespace stashel {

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
};

}  // namespace stashel
