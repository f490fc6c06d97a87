/*
 * Runs the component callbacks of each frame and owns the objects behind them. Components are
 * listed by raw pointer in creation order, and destroying one only nulls its slot, so callbacks
 * may add or destroy components while a pass walks the list by index; DestroyMarked closes the
 * gaps later. Destroy requests gather as instance ids until DestroyMarked, while DestroyImmediate
 * goes straight to the same DestroyNow. When the player ends, EndComponents makes the last
 * callbacks and Clear then frees the objects, in that order.
 */
#include "engine/scene/SceneRuntime.h"

#include <algorithm>
#include <utility>

#include "engine/Debug.h"
#include "engine/Routine.h"
#include "engine/Time.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/SceneState.h"

namespace engine {
namespace {

// Current() casts the player's scene to SceneRuntime without a runtime check, so this maker must
// not return another type.
const PlayerScene::Maker maker([]() -> std::unique_ptr<PlayerScene> { return std::make_unique<SceneRuntime>(); });

}  // namespace

SceneRuntime::SceneRuntime() : scenes_(std::make_unique<SceneState>()) {}

// Defined here because the header only forward-declares GameObject and SceneState, and unique_ptr
// needs the complete types to free them.
SceneRuntime::~SceneRuntime() = default;

// Every player's scene is one of these (the maker above), so the player's scene is this type.
SceneRuntime& SceneRuntime::Current() { return static_cast<SceneRuntime&>(Player::Current().scene()); }

void SceneRuntime::EndComponents() {
    // Set first: from here on MarkForDestroy and DestroyImmediate return at once, so an end
    // callback cannot free an object that this loop has yet to reach.
    ending_ = true;
    // Every component gets its end callbacks while the whole scene still exists; then the scene is freed.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i];
        if (!c || c->onDestroyCalled_) continue;
        c->StopAllCoroutines();
        if (c->onEnableCalled_) {
            // Cleared before the callback, as onDestroyCalled_ is set before OnDestroy below, so
            // that neither callback is made twice for one component.
            c->onEnableCalled_ = false;
            c->OnDisable();
        }
        c->onDestroyCalled_ = true;
        if (c->awoken_) c->OnDestroy();
    }
    for (auto& routine : routines_) routine->Stop();
    routines_.clear();
}

void SceneRuntime::Clear() {
    // These are raw pointers into the objects that the roots own, so they are dropped before the
    // roots are freed.
    components_.clear();
    roots_.clear();
    scenes_.reset();
    assets_.clear();
}

// An index outside the list appends: with 3 roots, 1 inserts before the second, while -1 and 7
// both give position 3. A root that already carries a scene handle keeps it; only handle 0 is
// filled in.
void SceneRuntime::AddRoot(std::unique_ptr<GameObject> root, int index) {
    int size = static_cast<int>(roots_.size());
    int at = index < 0 || index > size ? size : index;
    if (root->sceneHandle_ == 0) root->sceneHandle_ = scenes_->HandleForNewRoots();
    roots_.insert(roots_.begin() + at, std::move(root));
}

void SceneRuntime::AddAsset(std::unique_ptr<GameObject> asset) { assets_.push_back(std::move(asset)); }

void SceneRuntime::DestroyAsset(GameObject* asset) {
    auto it = std::find_if(assets_.begin(), assets_.end(), [asset](auto& a) { return a.get() == asset; });
    if (it == assets_.end()) return;
    // Ownership moves to a local before the entry is erased, so the asset is freed when the
    // function returns, with the list already whole again.
    auto owned = std::move(*it);
    assets_.erase(it);
}

void SceneRuntime::RegisterComponent(Component* component) {
    component->creationIndex_ = components_.size();
    components_.push_back(component);
}

void SceneRuntime::RegisterRoutine(std::shared_ptr<Coroutine> routine) { routines_.push_back(std::move(routine)); }

void SceneRuntime::MarkForDestroy(Object* object) {
    if (ending_) return;
    // The id is stored rather than the pointer, because the object may be freed by other means
    // before DestroyMarked comes to it.
    marked_.push_back(object->GetInstanceID());
}

// A negative delay counts as 0. The running order number breaks ties between calls due at the same
// time.
void SceneRuntime::ScheduleInvoke(Component* component, std::string method, double seconds) {
    delayed_.push_back({component->GetInstanceID(), component, std::move(method), Time::time() + std::max(0.0, seconds),
                        delayedOrder_++});
}

void SceneRuntime::CancelInvoke(const Component* component, std::string_view method, bool all) {
    std::erase_if(delayed_, [&](const DelayedCall& call) {
        return call.component == component && (all || call.method == method);
    });
}

// A delayed method that asks about itself while it runs does not count its own call, which
// RunDelayedCalls has already taken off the list.
bool SceneRuntime::IsInvoking(const Component* component, std::string_view method) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const DelayedCall& call) {
        return call.component == component && call.method == method;
    });
}

void SceneRuntime::DeliverMessage(const std::string& objectName, const std::string& method,
                                  const std::string& argument) {
    GameObject* target = GameObject::Find(objectName);
    if (!target) {
        Debug::LogWarning("SendMessage: object " + objectName + " not found!");
        return;
    }
    // A called method may destroy components of the target, so the receivers are copied into Refs
    // and each is tested just before its call. Every remaining receiver gets the message, not just
    // the first that handles it.
    std::vector<Ref<Component>> receivers;
    for (auto& c : target->components()) receivers.emplace_back(c.get());
    bool handled = false;
    for (auto& receiver : receivers)
        if (receiver && receiver->CallMethod(method, argument)) handled = true;
    if (!handled) Debug::LogWarning("SendMessage " + method + " has no receiver!", target);
}

void SceneRuntime::StartComponents() {
    // The count is taken before the loop, so a component added by a Start waits for the next pass.
    // UpdateComponents skips it until then, since it asks for started_.
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && !c->started_ && c->isActiveAndEnabled()) {
            c->started_ = true;
            c->Start();
        }
    }
}

void SceneRuntime::UpdateComponents() {
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->isActiveAndEnabled()) c->Update();
    }
}

void SceneRuntime::ResumeRoutines() {
    // Step may register new routines and reallocate the vector, hence the index and the copied
    // shared_ptr. The size is read again each time, so routines added during the pass are looked
    // at in the same pass.
    for (size_t i = 0; i < routines_.size(); ++i) {
        auto routine = routines_[i];
        if (!routine->finished() && routine->Ready()) routine->Step();
    }
    std::erase_if(routines_, [](const auto& r) { return r->finished(); });
}

void SceneRuntime::RunDelayedCalls() {
    const double now = Time::time();
    // The due calls are copied out and removed before any of them runs, so methods may schedule or
    // cancel freely. With now at 2.1, calls due at 2.0 (order 6), 2.0 (order 5) and 1.5 (order 7)
    // run as 7, 5, 6; one scheduled meanwhile waits for the next pass.
    std::vector<DelayedCall> due;
    for (auto& call : delayed_)
        if (call.due <= now) due.push_back(call);
    if (due.empty()) return;
    std::erase_if(delayed_, [now](const DelayedCall& call) { return call.due <= now; });
    std::sort(due.begin(), due.end(),
              [](const DelayedCall& a, const DelayedCall& b) { return a.due != b.due ? a.due < b.due : a.order < b.order; });
    for (auto& call : due) {
        // An earlier call in this batch may have destroyed the component; the id tells so without
        // touching the pointer.
        if (!Object::IsAlive(call.componentId)) continue;
        if (!call.component->CallMethod(call.method, {}))
            Debug::LogWarning("Trying to Invoke method: " + std::string(call.component->TypeName()) + "." +
                                  call.method + " couldn't be called.",
                              call.component);
    }
}

void SceneRuntime::DestroyImmediate(Object* object) {
    if (ending_ || !Object::IsAlive(object->GetInstanceID())) return;
    DestroyNow(object);
    compact_ = true;
}

void SceneRuntime::RunGui() {
    size_t count = components_.size();
    for (size_t i = 0; i < count; ++i) {
        Component* c = components_[i];
        if (c && c->started_ && c->isActiveAndEnabled()) c->OnGUI();
    }
}

void SceneRuntime::DestroyMarked() {
    bool any = std::exchange(compact_, false);
    // End callbacks may mark further objects, so batches are taken until none is left. An id
    // marked twice, or one whose object went with its parent, is no longer found and is passed
    // over.
    while (!marked_.empty()) {
        auto batch = std::move(marked_);
        marked_.clear();
        for (int id : batch)
            if (Object* object = Object::FindById(id)) {
                DestroyNow(object);
                any = true;
            }
    }
    if (!any) return;
    std::erase(components_, nullptr);
    // DestroyNow finds a component's slot through creationIndex_, so the indexes must be renewed
    // whenever the list closes up.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->creationIndex_ = i;
}

// Ends and frees one component, or a GameObject with its whole subtree. For a tree, the end
// callbacks run before anything in it is freed, parents ahead of their children, so they can still
// reach each other.
void SceneRuntime::DestroyNow(Object* object) {
    auto end = [this](Component* c) {
        if (c->onDestroyCalled_) return;
        c->StopAllCoroutines();
        CancelInvoke(c, {}, true);
        if (c->onEnableCalled_) {
            c->onEnableCalled_ = false;
            c->OnDisable();
        }
        c->onDestroyCalled_ = true;
        if (c->awoken_) c->OnDestroy();
    };
    if (auto* component = dynamic_cast<Component*>(object)) {
        end(component);
        // The slot is cleared first, while the component is still there to give its index; erasing
        // the list entry can free it.
        components_[component->creationIndex_] = nullptr;
        auto& list = component->gameObject_->components_;
        std::erase_if(list, [component](auto& c) { return c.get() == component; });
        return;
    }
    auto* root = dynamic_cast<GameObject*>(object);
    if (!root) return;
    std::vector<GameObject*> tree{root};
    for (size_t i = 0; i < tree.size(); ++i)
        for (auto& child : tree[i]->children_) tree.push_back(child.get());
    for (GameObject* go : tree)
        for (size_t i = 0; i < go->components_.size(); ++i) end(go->components_[i].get());
    // End callbacks may have added components or children; collect again before freeing.
    tree.assign(1, root);
    for (size_t i = 0; i < tree.size(); ++i)
        for (auto& child : tree[i]->children_) tree.push_back(child.get());
    for (GameObject* go : tree)
        for (auto& c : go->components_) {
            // Does nothing for components ended in the first round; only those added since then
            // get their callbacks here.
            end(c.get());
            components_[c->creationIndex_] = nullptr;
        }
    root->Detach();  // the returned owner frees the tree here
}

}  // namespace engine
