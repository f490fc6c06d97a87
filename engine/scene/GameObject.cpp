/*
 * Keeps the tree of scene objects: creation, search by name or path, moves, sibling order, active
 * state and attached components. An object is owned by one unique_ptr in a sibling list, which
 * Siblings picks: the parent's children, or the scene's roots or assets when there is no parent.
 * SetParent and SetActive note the effective active state before their change and hand it to
 * PropagateActive, which refreshes components only where that state really changed.
 */
#include "engine/scene/GameObject.h"

#include <algorithm>

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/SceneRuntime.h"

namespace engine {
namespace {

// Empty parts are dropped: "/UI//Panel/" gives "UI" and "Panel", and "/" gives nothing. The parts
// are views into `path`, so its text must outlive them.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (end > start) parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Depth first, parents before children. An inactive object cuts off its whole subtree, but one
// marked for destruction is only passed over itself: its children are still searched.
GameObject* FindActive(GameObject* object, std::string_view name) {
    if (!object->activeSelf()) return nullptr;
    if (object->name == name && !object->IsMarkedForDestroy()) return object;
    for (int i = 0; i < object->childCount(); ++i)
        if (auto* found = FindActive(object->GetChild(i), name)) return found;
    return nullptr;
}

// True when the object's ancestors carry the given names, nearest last.
bool AncestorsMatch(const GameObject* object, const std::vector<std::string_view>& parts, bool anchored) {
    const GameObject* current = object;
    // The last part is already matched by the caller, so the walk starts one before it. For
    // "A/B/C" the object is C, then i = 1 checks its parent against B and i = 0 the next one
    // against A. `parts` must not be empty, or size() - 1 would wrap; Find returns early for that
    // case.
    for (size_t i = parts.size() - 1; i-- > 0;) {
        current = current->parent();
        if (!current || current->name != parts[i]) return false;
    }
    // `current` now stands at the object that matched the first part; an anchored path also needs
    // it to be a root.
    return !anchored || current->parent() == nullptr;
}

GameObject* FindActivePath(GameObject* object, const std::vector<std::string_view>& parts, bool anchored) {
    if (!object->activeSelf()) return nullptr;
    if (object->name == parts.back() && !object->IsMarkedForDestroy() && AncestorsMatch(object, parts, anchored))
        return object;
    for (int i = 0; i < object->childCount(); ++i)
        if (auto* found = FindActivePath(object->GetChild(i), parts, anchored)) return found;
    return nullptr;
}

}  // namespace

GameObject::GameObject(std::string objectName) : Object(std::move(objectName)) {}

GameObject::~GameObject() = default;

GameObject* GameObject::Create(std::string name, GameObject* parent) {
    // The constructor is private, so std::make_unique cannot call it.
    std::unique_ptr<GameObject> object(new GameObject(std::move(name)));
    GameObject* raw = object.get();
    if (parent) {
        raw->parent_ = parent;
        raw->isAsset_ = parent->isAsset_;
        parent->children_.push_back(std::move(object));
    } else {
        SceneRuntime::Current().AddRoot(std::move(object));
    }
    return raw;
}

GameObject* GameObject::CreateAsset(std::string name) {
    std::unique_ptr<GameObject> object(new GameObject(std::move(name)));
    object->isAsset_ = true;
    GameObject* raw = object.get();
    SceneRuntime::Current().AddAsset(std::move(object));
    return raw;
}

GameObject* GameObject::Find(std::string_view nameOrPath) {
    bool anchored = !nameOrPath.empty() && nameOrPath.front() == '/';
    auto parts = SplitPath(nameOrPath);
    if (parts.empty()) return nullptr;
    for (auto& root : SceneRuntime::Current().roots()) {
        // "/Name" also has a single part, but it must match roots only, so it goes through the
        // path search with its anchor.
        GameObject* found = parts.size() == 1 && !anchored ? FindActive(root.get(), parts[0])
                                                           : FindActivePath(root.get(), parts, anchored);
        if (found) return found;
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::Roots() {
    std::vector<GameObject*> roots;
    for (auto& root : SceneRuntime::Current().roots()) roots.push_back(root.get());
    return roots;
}

std::vector<std::unique_ptr<GameObject>>& GameObject::Siblings() const {
    if (parent_) return parent_->children_;
    return isAsset_ ? SceneRuntime::Current().assets() : SceneRuntime::Current().roots();
}

// Takes the object out of its list and hands over the ownership; the caller has to put it into
// another list, or it is freed when the pointer goes. The list is looked up before parent_ is
// cleared, because Siblings depends on parent_.
std::unique_ptr<GameObject> GameObject::Detach() {
    auto& siblings = Siblings();
    auto it = std::find_if(siblings.begin(), siblings.end(), [this](auto& p) { return p.get() == this; });
    std::unique_ptr<GameObject> self = std::move(*it);
    siblings.erase(it);
    parent_ = nullptr;
    return self;
}

void GameObject::SetParent(GameObject* newParent, int siblingIndex) {
    if (isAsset_ || (newParent && newParent->isAsset_)) {
        Debug::LogError("Setting the parent of an asset object is not permitted (" + name + ")", this);
        return;
    }
    for (GameObject* p = newParent; p; p = p->parent_)
        if (p == this) return;  // never under itself
    bool wasActive = activeInHierarchy();
    // Read before Detach: the handle is taken from the root of the tree, which can no longer be
    // reached once parent_ is cleared. Storing it on the object keeps a child that becomes a root
    // in its scene.
    const int scene = sceneHandle();
    auto self = Detach();
    sceneHandle_ = scene;
    if (newParent) {
        parent_ = newParent;
        auto& list = newParent->children_;
        // The range is that of the list without this object, as Detach has already run. Moving A
        // to index 2 within [A, B, C] inserts it at the end of [B, C] and gives [B, C, A]. A
        // negative or too large index appends.
        int index = siblingIndex < 0 || siblingIndex > static_cast<int>(list.size()) ? static_cast<int>(list.size())
                                                                                    : siblingIndex;
        list.insert(list.begin() + index, std::move(self));
    } else {
        SceneRuntime::Current().AddRoot(std::move(self), siblingIndex);
    }
    PropagateActive(wasActive);
}

int GameObject::sceneHandle() const {
    const GameObject* root = this;
    while (root->parent_) root = root->parent_;
    return root->sceneHandle_;
}

GameObject* GameObject::GetChild(int index) const {
    return index >= 0 && index < childCount() ? children_[index].get() : nullptr;
}

int GameObject::GetSiblingIndex() const {
    auto& siblings = Siblings();
    for (size_t i = 0; i < siblings.size(); ++i)
        if (siblings[i].get() == this) return static_cast<int>(i);
    return -1;
}

void GameObject::SetSiblingIndex(int index) {
    auto& siblings = Siblings();
    int current = GetSiblingIndex();
    int last = static_cast<int>(siblings.size()) - 1;
    // Out of range means last, which is what SetAsLastSibling relies on with -1. The index is the
    // final position: moving A to 2 in [A, B, C, D] leaves [B, C, D] after the erase and then [B,
    // C, A, D].
    int target = index < 0 || index > last ? last : index;
    if (current == target) return;
    auto self = std::move(siblings[current]);
    siblings.erase(siblings.begin() + current);
    siblings.insert(siblings.begin() + target, std::move(self));
}

// At each level the first child with the name is taken, with no return to a later one of the same
// name. An empty path gives this object itself.
GameObject* GameObject::FindChild(std::string_view path) const {
    const GameObject* current = this;
    for (auto part : SplitPath(path)) {
        const GameObject* next = nullptr;
        for (auto& child : current->children_)
            if (child->name == part) {
                next = child.get();
                break;
            }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<GameObject*>(current);
}

std::string GameObject::GetPath() const {
    return parent_ ? parent_->GetPath() + "/" + name : name;
}

bool GameObject::activeInHierarchy() const {
    if (isAsset_) return false;
    for (const GameObject* p = this; p; p = p->parent_)
        if (!p->activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    PropagateActive(wasActive);
}

// `wasActive` is the state before the change. Under an inactive parent, SetActive flips only the
// flag: the state was false and stays false, so nothing is refreshed. Children whose own flag is
// off were inactive before and still are, so they are skipped with their subtrees.
void GameObject::PropagateActive(bool wasActive) {
    if (wasActive == activeInHierarchy()) return;
    // Components added by a callback below are handled by Attach itself; walk by index.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->RefreshEnabledState();
    for (size_t i = 0; i < children_.size(); ++i)
        if (children_[i]->activeSelf_) children_[i]->PropagateActive(wasActive);
}

// The owner and name are set and the component is in the list before RefreshEnabledState runs, so
// code called from there can already find it through GetComponent. `raw` stays valid when the
// vector grows, since only the unique_ptrs move.
void GameObject::Attach(std::unique_ptr<Component> component) {
    Component* raw = component.get();
    raw->gameObject_ = this;
    if (raw->name.empty()) raw->name = name;
    components_.push_back(std::move(component));
    if (isAsset_) return;  // an asset's components are data only: no registration, no callbacks
    SceneRuntime::Current().RegisterComponent(raw);
    raw->RefreshEnabledState();
}

Component* GameObject::AddComponent(std::string_view typeName) {
    auto component = ComponentRegistry::Create(typeName);
    if (!component) return nullptr;
    Component* raw = component.get();
    Attach(std::move(component));
    return raw;
}

// Compares the type name itself, whereas the template overload uses dynamic_cast and so also finds
// derived types.
Component* GameObject::GetComponent(std::string_view typeName) const {
    for (const auto& c : components_)
        if (c->TypeName() == typeName && !c->IsMarkedForDestroy()) return c.get();
    return nullptr;
}

}  // namespace engine
