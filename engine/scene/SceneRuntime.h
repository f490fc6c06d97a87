#pragma once
// The running player's scene: its roots and asset roots, its components in creation order, their routines and
// delayed calls, what is marked for destruction, and the loaded scenes (SceneState). Every player makes one as it
// starts and runs its steps of each frame (the frame order at the top of Player.h); GameObject, Component and Object
// keep their books here. Internal to engine/: the public faces are GameObject, Component, Object and SceneManager.
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Player.h"

namespace engine {

class Component;
class Coroutine;
class GameObject;
class Object;
class SceneState;

class SceneRuntime final : public PlayerScene {
public:
    SceneRuntime();
    ~SceneRuntime() override;
    SceneRuntime(const SceneRuntime&) = delete;
    SceneRuntime& operator=(const SceneRuntime&) = delete;

    // The running player's scene.
    static SceneRuntime& Current();

    // The player's steps (PlayerScene).
    void DeliverMessage(const std::string& objectName, const std::string& method,
                        const std::string& argument) override;
    void StartComponents() override;
    void UpdateComponents() override;
    void ResumeRoutines() override;
    void RunDelayedCalls() override;
    void RunGui() override;
    void DestroyMarked() override;
    void EndComponents() override;
    void Clear() override;
    std::vector<std::unique_ptr<GameObject>>& assets() override { return assets_; }

    // The roots of the scene, in order; a root made now joins the scene being built, else the active one.
    void AddRoot(std::unique_ptr<GameObject> root, int index = -1);
    std::vector<std::unique_ptr<GameObject>>& roots() { return roots_; }
    // Asset roots (loaded templates): outside the scene, freed when the player ends.
    void AddAsset(std::unique_ptr<GameObject> asset);
    // Frees an asset root now (a bundle that unloads its objects destroys its templates so).
    void DestroyAsset(GameObject* asset);
    // The loaded scenes and the scene loads and unloads under way; none once the scene has been cleared as the
    // player ends.
    SceneState* scenes() { return scenes_.get(); }
    void RegisterComponent(Component* component);
    void RegisterRoutine(std::shared_ptr<Coroutine> routine);
    void MarkForDestroy(Object* object);
    // Destroys a live object now, as the end of the frame would.
    void DestroyImmediate(Object* object);
    void ScheduleInvoke(Component* component, std::string method, double seconds);
    void CancelInvoke(const Component* component, std::string_view method, bool all);
    bool IsInvoking(const Component* component, std::string_view method) const;

private:
    void DestroyNow(Object* object);

    struct DelayedCall {
        int componentId;
        Component* component;
        std::string method;
        double due;
        std::uint64_t order;
    };

    std::vector<std::unique_ptr<GameObject>> roots_;
    std::vector<std::unique_ptr<GameObject>> assets_;
    std::unique_ptr<SceneState> scenes_;
    bool compact_ = false;  // components were destroyed outside DestroyMarked: compact the list there
    std::vector<Component*> components_;  // creation order; destroyed ones are null until compacted
    std::vector<std::shared_ptr<Coroutine>> routines_;
    std::vector<int> marked_;  // instance ids, in marking order
    std::vector<DelayedCall> delayed_;
    std::uint64_t delayedOrder_ = 0;
    bool ending_ = false;  // the player ends: nothing more is marked or destroyed one by one
};

}  // namespace engine
