#pragma once
// The player's scene bookkeeping, one per player (SceneRuntime::scenes()): the loaded scenes, the active one, and the
// asynchronous loads and unloads waiting their turn. Internal to engine/; the public face is SceneManager.
// Main thread only.
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/AsyncOperation.h"
#include "engine/scene/SceneManager.h"

namespace engine {

class SceneStore;

class SceneState {
public:
    struct Loaded {
        int handle = 0;
        std::string name, path;
    };

    SceneState();
    ~SceneState();
    SceneState(const SceneState&) = delete;
    SceneState& operator=(const SceneState&) = delete;

    // The scene that a root made now belongs to.
    int HandleForNewRoots() const { return building_ ? building_ : active_; }
    const Loaded* Find(int handle) const;
    const Loaded* FindByPath(std::string_view path) const;
    const Loaded* FindByName(std::string_view name) const;
    const std::vector<Loaded>& loaded() const { return loaded_; }
    int active() const { return active_; }
    bool SetActive(int handle);

    // The stores of scenes besides the packed scene files (the loaded bundles), searched in the order added. A store
    // leaves before it is freed; a load that was to read from it then fails.
    void AddStore(const SceneStore* store);
    void RemoveStore(const SceneStore* store);

    std::shared_ptr<AsyncOperation> LoadAsync(std::string_view name, LoadSceneMode mode);
    Scene Load(std::string_view name, LoadSceneMode mode);
    std::shared_ptr<AsyncOperation> UnloadAsync(std::string_view nameOrPath);
    bool FinishNow(const AsyncOperation& operation);

private:
    // Where a scene's data is: a scene of a store (null once the store has left), or a packed scene file.
    struct Source {
        const SceneStore* store = nullptr;
        bool packed = false;
        std::string path, name;
    };
    struct Pending {
        std::shared_ptr<AsyncOperation> operation;
        Source source;
        LoadSceneMode mode = LoadSceneMode::Single;
        int unload = 0;  // the scene to unload; 0 for a load
        std::optional<std::string> text;  // a load's scene, once read
    };

    std::optional<Source> FindSource(std::string_view name) const;
    static std::optional<std::string> Read(const Source& source, std::string& error);
    // Adds the scene (after removing the others for a single load); the new scene's handle, 0 when it failed.
    int Build(const Source& source, const std::string& text, LoadSceneMode mode, bool destroyNow);
    // Destroys the roots of a scene (handle 0: of every scene) that are not kept across scene loads.
    static void DestroyRoots(int handle, bool now);
    void Remove(int handle);
    void Queue(Pending pending);
    // Moves the first waiting operation one step on; false when there is none, when it is held back, or when a step
    // is under way already (asked again from a component that the step makes or destroys). The frame's turn
    // destroys what a step removes at once (no component runs yet); a call from inside the frame leaves it to the
    // frame's end, as Destroy does, since the caller may be one of the removed objects.
    bool Advance(bool destroyNow);

    std::vector<const SceneStore*> stores_;
    std::vector<Loaded> loaded_;
    int active_ = 0;
    int building_ = 0;
    int next_ = 1;
    std::deque<Pending> pending_;
    int frameHook_ = 0;
    bool advancing_ = false;
};

}  // namespace engine
