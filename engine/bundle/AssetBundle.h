#pragma once
// A loaded resource bundle (format: BundleFormat.h). Loading reads and checks the header and the table only; an
// asset's payload is read when the asset is first loaded, and the object made from it is kept, so every load of the
// same name gives the same object while the bundle is loaded. The objects are assets: templates (object trees outside
// the scene, GameObject.h), text assets and textures, owned by the player until their bundle destroys them or the
// player ends. A bundle is an engine object too: unloading frees it, so hold it across frames as Ref<AssetBundle>.
// One bundle file (the same file at the same offset) is loaded at most once at a time, as the engine refuses a
// second copy of a loaded bundle. Main thread only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/bundle/BundleFormat.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneStore.h"
#include "engine/bundle/Type.h"

namespace engine {

class AssetBundleRequest;

class AssetBundle final : public Object, public SceneStore {
public:
    // Loads the bundle that starts at byte `offset` of the file, synchronously and without a checksum. Null, with
    // the reason in `error`, when the file cannot be read, holds no whole bundle there, or that bundle is loaded.
    static AssetBundle* LoadFromFile(const std::filesystem::path& path, std::uint64_t offset = 0,
                                     std::string* error = nullptr);
    // The same from bytes in memory (a bundle received without a cache).
    static AssetBundle* LoadFromMemory(std::string bytes, std::string* error = nullptr);
    // Whether the bundle at that byte of that file is loaded.
    static bool IsLoaded(const std::filesystem::path& path, std::uint64_t offset = 0);
    static std::vector<AssetBundle*> GetAllLoadedAssetBundles();

    ~AssetBundle() override;

    // Names are an asset's path as the manifest lists it, or its short name (the first asset with it, in table
    // order). Sub-objects have no name of their own here.
    bool Contains(std::string_view name) const;
    // The paths of the assets (scenes left out) and of the scenes, in table order.
    std::vector<std::string> GetAllAssetNames() const;
    std::vector<std::string> GetAllScenePaths() const override;
    // The text of a scene entry (the form of SceneFile), by path or short name.
    std::optional<std::string> LoadSceneText(std::string_view name, std::string* error = nullptr) const override;

    // The asset of this name when its type is `type` or derives from it; null (with the reason) otherwise, and when
    // its payload does not hold what its type says.
    Object* LoadAsset(std::string_view name, const Type& type, std::string* error = nullptr);
    template <class T>
    T* LoadAsset(std::string_view name, std::string* error = nullptr) {
        return static_cast<T*>(LoadAsset(name, Type::Of<T>(), error));
    }
    // The asset and its sub-objects, in that order, keeping those of `type`; nothing when the name is unknown or
    // none is of that type.
    std::optional<std::vector<Object*>> LoadAssetWithSubAssets(std::string_view name, const Type& type,
                                                               std::string* error = nullptr);
    // The same, finished at the start of the next frame or when the request's result is read, whichever is first.
    // Many loads at once finish over several frames: each frame spends at most the async-load budget of real time
    // on them (at least one load), in the order asked, and the rest wait for the next frame. Loads asked one after
    // another of one bundle whose payloads lie close together in the file read them with one read.
    std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const Type& type);
    std::shared_ptr<AssetBundleRequest> LoadAssetWithSubAssetsAsync(std::string_view name, const Type& type);

    // The real time per frame, in seconds, that the player spends on finishing asynchronous loads; 0 finishes one
    // load a frame. Per player.
    static constexpr double kDefaultAsyncLoadBudget = 0.010;
    static double AsyncLoadBudget();
    static void SetAsyncLoadBudget(double seconds);
    // Asynchronous loads that wait for a frame to finish them.
    static std::size_t QueuedAsyncLoads();

    // Unloads the bundle and frees it (the pointer is gone on return). With `unloadAllLoadedObjects`, every object
    // loaded from it is destroyed as well; without, they stay (and a later copy of the bundle makes new ones).
    void Unload(bool unloadAllLoadedObjects);

    // Where the bundle was loaded from: its file (empty for bytes in memory) and the byte it starts at.
    const std::filesystem::path& path() const { return path_; }
    std::uint64_t offset() const { return offset_; }
    const BundleTable& table() const { return table_; }

private:
    friend class BundleState;

    AssetBundle(std::filesystem::path path, std::uint64_t offset, BundleTable table,
                std::unique_ptr<BundleSource> source);
    static AssetBundle* Open(std::unique_ptr<BundleSource> source, std::filesystem::path path, std::uint64_t offset,
                             std::string* error);
    std::optional<std::uint32_t> Find(std::string_view name) const;
    std::string_view PathOf(std::uint32_t entry) const { return table_.Path(table_.entries[entry]); }
    std::string_view ShortNameOf(std::uint32_t entry) const { return table_.ShortName(table_.entries[entry]); }
    Object* LoadEntry(std::uint32_t index, std::string* error);
    std::shared_ptr<AssetBundleRequest> Queue(std::string_view name, const Type& type, bool withSubObjects);
    // For queued loads read together (BundleState): the entries that a load of `name` (with its sub-objects when
    // asked) will read, those not read yet, added to `entries`; and the payloads of `entries`, by entry, in one
    // read when they lie close together (false otherwise: then each load reads its own). Reorders `entries`.
    void AddUnreadEntries(std::string_view name, bool withSubObjects, std::vector<std::uint32_t>& entries) const;
    bool ReadPayloads(std::vector<std::uint32_t>& entries,
                      std::vector<std::pair<std::uint32_t, std::optional<std::string>>>& payloads) const;

    std::filesystem::path path_;
    std::uint64_t offset_;
    BundleTable table_;
    std::unique_ptr<BundleSource> source_;
    std::vector<Ref<Object>> objects_;  // per entry: what was made from it
    // The assets' entry indices sorted by path and by short name (table order among equal names, so that the first
    // one in the table answers): a bundle's lookups cost no allocation per entry.
    std::vector<std::uint32_t> byPath_, byShortName_;
};

// An asset load from a bundle that finishes later: at the start of the next frame, or within the call that first
// reads its result. Main thread only.
class AssetBundleRequest {
public:
    AssetBundleRequest(AssetBundle* bundle, std::string name, const Type& type, bool withSubObjects);

    bool isDone() const { return done_; }
    // 0 until done, then 1.
    float progress() const { return done_ ? 1.0f : 0.0f; }
    // The loaded object (the asset itself for a load with sub-objects); null when the load failed or the object
    // has been destroyed since. Finishes the load first when it is still running.
    Object* asset();
    // Every object of a load with sub-objects (the one object of a single load); nothing when the load failed.
    // A destroyed object reads as null.
    std::optional<std::vector<Object*>> allAssets();
    // Why the load failed; empty when it did not.
    const std::string& error() const { return error_; }

    // Runs the load now, when it has not run yet.
    void Finish();

private:
    friend class BundleState;

    Ref<AssetBundle> bundle_;
    std::string name_;
    const Type& type_;
    bool withSubObjects_;
    bool done_ = false;
    std::optional<std::vector<Ref<Object>>> objects_;
    std::string error_;
};

}  // namespace engine
