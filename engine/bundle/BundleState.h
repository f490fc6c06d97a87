#pragma once
// The player's bundle bookkeeping, a player service (one per player), so a new player starts with none: the loaded
// bundles, the asset objects loaded from bundles other than templates (which the player keeps with its other asset
// roots), the registered bundle caches and the asset loads waiting for the next frame. Internal to engine/; the public
// faces are AssetBundle, AssetBundleRequest and BundleCache. Main thread only.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace engine {

class AssetBundle;
class AssetBundleRequest;
class BundleCache;
class Object;

class BundleState {
public:
    BundleState();
    ~BundleState();
    // The running player's.
    static BundleState& Current();
    BundleState(const BundleState&) = delete;
    BundleState& operator=(const BundleState&) = delete;

    // Loaded bundles, in load order. A bundle read from a file is known by the file's identity and its offset.
    AssetBundle* AddBundle(std::unique_ptr<AssetBundle> bundle, std::uint64_t device, std::uint64_t inode);
    AssetBundle* FindBundle(std::uint64_t device, std::uint64_t inode, std::uint64_t offset) const;
    // Frees the bundle.
    void RemoveBundle(AssetBundle* bundle);
    std::vector<AssetBundle*> Bundles() const;

    // Asset objects owned here until destroyed or the player ends; each is marked as kept (Object::keptAsAsset).
    Object* KeepObject(std::unique_ptr<Object> object);
    void DestroyObject(Object* object);

    // Bundle caches, by folder (the pointers stay valid while the player runs).
    std::vector<std::unique_ptr<BundleCache>> caches;
    BundleCache* cacheForWriting = nullptr;
    // A number for the names of files being received into a cache, never the same twice in a run.
    std::uint64_t NextReceiveId() { return ++receiveId_; }

    // Asset loads that finish at the start of a later frame: in the order queued, each frame finishing loads while
    // the frame's real time spent on them is under `loadBudgetSeconds` (at least one load a frame), so that many
    // loads at once spread over frames instead of making one frame long. Loads queued during a frame wait at least
    // for the next one.
    void QueueLoad(std::shared_ptr<AssetBundleRequest> request);
    double loadBudgetSeconds;
    std::size_t queuedLoads() const { return queued_.size() - next_; }
    // While queued loads finish: the payload of the bundle's entry when the loads read it ahead (handed over once),
    // nothing otherwise.
    std::optional<std::string> TakeReadAhead(const AssetBundle* bundle, std::uint32_t entry);

private:
    void FinishQueued();
    void ReadAhead();

    struct Loaded {
        std::unique_ptr<AssetBundle> bundle;
        std::tuple<std::uint64_t, std::uint64_t, std::uint64_t> file;  // device, inode, offset; zeros for memory
    };
    std::vector<Loaded> bundles_;
    std::map<std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>, AssetBundle*> byFile_;
    std::unordered_map<const Object*, std::unique_ptr<Object>> objects_;
    std::vector<std::shared_ptr<AssetBundleRequest>> queued_;
    std::size_t next_ = 0;  // the first load of queued_ still to finish
    // The payloads of a run of queued loads from one bundle, read in one go: one read instead of one per load.
    struct ReadAheadRun {
        const AssetBundle* bundle = nullptr;  // null: nothing read ahead
        std::vector<std::pair<std::uint32_t, std::optional<std::string>>> payloads;  // by entry index
        std::size_t until = 0;               // the queued loads before this one are covered
        std::vector<std::uint32_t> entries;  // scratch: the entries the run will read
    };
    ReadAheadRun readAhead_;
    int frameHook_ = 0;
    std::uint64_t receiveId_ = 0;
};

}  // namespace engine
