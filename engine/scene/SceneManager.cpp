/*
 * Turns the static scene calls and the Scene handles into lookups and requests on the running
 * player's SceneState, keeping no state here. A Scene carries just an integer that each query
 * looks up afresh, so a handle kept after its scene is gone finds nothing instead of dangling.
 * Where no scene matches, the result is handle 0, which SceneState gives to no scene.
 */
#include "engine/scene/SceneManager.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"
#include "engine/scene/SceneState.h"

namespace engine {
namespace {

// Needs a running player whose scene is not yet cleared, since scenes() is null after
// SceneRuntime::Clear.
SceneState& State() { return *SceneRuntime::Current().scenes(); }

}  // namespace

bool Scene::IsValid() const { return handle != 0 && State().Find(handle); }

std::string Scene::name() const {
    auto* scene = State().Find(handle);
    return scene ? scene->name : std::string();
}

std::string Scene::path() const {
    auto* scene = State().Find(handle);
    return scene ? scene->path : std::string();
}

std::vector<GameObject*> Scene::GetRootGameObjects() const {
    std::vector<GameObject*> roots;
    if (!IsValid()) return roots;
    // The roots of all scenes share one list, so the handle picks out this scene's. Roots already
    // marked stay in that list until the end of the frame and are skipped.
    for (GameObject* root : GameObject::Roots())
        if (root->sceneHandle() == handle && !root->IsMarkedForDestroy()) roots.push_back(root);
    return roots;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
    return State().LoadAsync(name, mode);
}

Scene SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) { return State().Load(name, mode); }

std::shared_ptr<AsyncOperation> SceneManager::UnloadSceneAsync(std::string_view nameOrPath) {
    return State().UnloadAsync(nameOrPath);
}

bool SceneManager::FinishNow(const AsyncOperation& operation) { return State().FinishNow(operation); }

Scene SceneManager::GetSceneByPath(std::string_view path) {
    auto* scene = State().FindByPath(path);
    return {scene ? scene->handle : 0};
}

Scene SceneManager::GetSceneByName(std::string_view name) {
    auto* scene = State().FindByName(name);
    return {scene ? scene->handle : 0};
}

Scene SceneManager::GetActiveScene() { return {State().active()}; }

bool SceneManager::SetActiveScene(Scene scene) { return State().SetActive(scene.handle); }

int SceneManager::sceneCount() { return static_cast<int>(State().loaded().size()); }

Scene SceneManager::GetSceneAt(int index) {
    const auto& loaded = State().loaded();
    if (index < 0 || index >= static_cast<int>(loaded.size())) return {};
    return {loaded[static_cast<size_t>(index)].handle};
}

}  // namespace engine
