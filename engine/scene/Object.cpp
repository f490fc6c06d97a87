/*
 * Gives each object its id and keeps the table of live ones, which Ref asks before it hands out a
 * pointer. The constructor enters the object and the destructor removes it, so FindById gives null
 * from then on. Destroy and DestroyImmediate refuse assets, set the mark and leave the removal to
 * SceneRuntime.
 */
#include "engine/scene/Object.h"

#include <atomic>
#include <unordered_map>

#include "engine/Debug.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneRuntime.h"

namespace engine {
namespace {

// Starts at 1, as Ref stores 0 for no object.
std::atomic<int> nextInstanceId{1};

// Live objects by id; main thread only, like everything in the scene.
std::unordered_map<int, Object*>& Registry() {
    // Built on first use, so it is ready even for an object made during static initialisation.
    static std::unordered_map<int, Object*> registry;
    return registry;
}

// A component counts as an asset through its owner; one not attached yet does not.
bool IsAsset(const Object* object) {
    if (auto* go = dynamic_cast<const GameObject*>(object)) return go->isAsset();
    auto* component = dynamic_cast<const Component*>(object);
    if (component) return component->gameObject() && component->gameObject()->isAsset();
    return object->keptAsAsset();  // a text asset or texture loaded from a bundle
}

}  // namespace

const std::string& LogContextName(const Object& context) { return context.name; }

Object::Object(std::string objectName) : name(std::move(objectName)), instanceId_(nextInstanceId++) {
    Registry()[instanceId_] = this;
}

Object::~Object() { Registry().erase(instanceId_); }

Object* Object::FindById(int id) {
    auto it = Registry().find(id);
    return it == Registry().end() ? nullptr : it->second;
}

void Object::Destroy(Object* object) {
    if (!object || object->markedForDestroy_) return;
    if (IsAsset(object)) {
        Debug::LogError("Destroying assets is not permitted to avoid data loss.", object);
        return;
    }
    object->markedForDestroy_ = true;
    SceneRuntime::Current().MarkForDestroy(object);
}

// Unlike Destroy, this goes on when the mark is already set, so an object waiting for the end of
// the frame can still be removed at once.
void Object::DestroyImmediate(Object* object) {
    if (!object) return;
    if (IsAsset(object)) {
        Debug::LogError("Destroying assets is not permitted to avoid data loss.", object);
        return;
    }
    object->markedForDestroy_ = true;
    SceneRuntime::Current().DestroyImmediate(object);
}

void Object::DontDestroyOnLoad(Object* object) {
    if (!object) return;
    GameObject* go = dynamic_cast<GameObject*>(object);
    if (!go) {
        if (auto* component = dynamic_cast<Component*>(object)) go = component->gameObject();
    }
    if (!go) return;
    while (go->parent()) go = go->parent();
    go->dontDestroyOnLoad = true;
}

}  // namespace engine
