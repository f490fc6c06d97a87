#pragma once
// The player's scenes; main thread only. A scene comes from a scene entry of a loaded resource bundle (its path is the
// entry's path as the manifest lists it, its name that path's file name without extension) or from a scene file of the
// packed resources (SceneFile.h; path and name are the resource name, the name without its folders). Every root object
// belongs to one loaded scene: to the scene being built when it was made, else to the active scene. The player starts
// with one untitled scene.
//
// A single load replaces every loaded scene: every root that is not kept across scene loads is destroyed and the
// new scene becomes the active one. An additive load adds the scene beside the others. Asynchronous loads and
// unloads run one after the other, in the order asked, at the start of later frames (before any component runs, so
// the roots they replace are destroyed at once); a load held back by its activation flag holds up those behind it.
// A synchronous load comes after the operations asked before it: it runs them first, within the call, up to one that
// is held back. Whatever runs within a call (a synchronous load, a finish) leaves the roots it replaces or unloads
// to the end of the frame, since the caller may be one of them.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/AsyncOperation.h"

namespace engine {

class GameObject;

enum class LoadSceneMode { Single, Additive };

// A handle of a scene; it stays a valid value after the scene is gone, but no longer IsValid.
struct Scene {
    int handle = 0;

    // Whether the scene is loaded now.
    bool IsValid() const;
    // Empty for a scene that is not loaded.
    std::string name() const;
    std::string path() const;
    std::vector<GameObject*> GetRootGameObjects() const;
    friend bool operator==(const Scene&, const Scene&) = default;
};

class SceneManager {
public:
    // Starts loading the scene of that name or path; none (with an error log) when no loaded bundle and no packed
    // scene file has it.
    static std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name,
                                                          LoadSceneMode mode = LoadSceneMode::Single);
    // Loads the scene within the call, after running the waiting operations up to one that is held back; an invalid
    // scene (with an error log) when it is unknown or unreadable.
    static Scene LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
    // Runs the waiting operations up to and including this one within the call, as the frames would; false when
    // one of them (this one included) is held back by its activation flag, which then stays where it is, or when it
    // is asked from a component that an operation is making or destroying (the frames finish it then).
    static bool FinishNow(const AsyncOperation& operation);
    // Starts unloading a loaded scene, found by name or path; none when no loaded scene has it.
    static std::shared_ptr<AsyncOperation> UnloadSceneAsync(std::string_view nameOrPath);

    // The first loaded scene with that path or name; an invalid scene when there is none.
    static Scene GetSceneByPath(std::string_view path);
    static Scene GetSceneByName(std::string_view name);
    static Scene GetActiveScene();
    static bool SetActiveScene(Scene scene);
    // The loaded scenes, in load order.
    static int sceneCount();
    static Scene GetSceneAt(int index);
};

}  // namespace engine
