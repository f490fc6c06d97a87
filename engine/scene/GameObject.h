#pragma once
// A named scene object: parent, children in sibling order, an active flag, components. Roots belong to the player's
// scene (SceneRuntime); children belong to their parent. Created with GameObject::Create, removed with
// Object::Destroy.
// An asset object (a loaded template) lives outside the scene: it is kept until the player ends, it is never found,
// never active, and its components never get callbacks; it only serves as the original that instantiation copies.
// Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Object.h"

namespace engine {

class GameObject final : public Object {
public:
    // A new active object at the end of the parent's children (or of the scene's roots). Under an asset object the
    // new object is part of that asset.
    static GameObject* Create(std::string name, GameObject* parent = nullptr);
    // A new asset root outside the scene, owned by the player.
    static GameObject* CreateAsset(std::string name);
    bool isAsset() const { return isAsset_; }
    ~GameObject() override;

    // The first active object with this name; a name with '/' is matched as a path of parent names
    // ("UIRoot/Canvas"; a leading '/' anchors it at a root).
    static GameObject* Find(std::string_view nameOrPath);
    // Every root of the scene, in order.
    static std::vector<GameObject*> Roots();

    GameObject* parent() const { return parent_; }
    // Moves the object under a new parent (null: a root), at the end of its children or at `siblingIndex`.
    void SetParent(GameObject* newParent, int siblingIndex = -1);
    int childCount() const { return static_cast<int>(children_.size()); }
    GameObject* GetChild(int index) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    // A descendant by a path of child names ("Panel/Button"), inactive ones included.
    GameObject* FindChild(std::string_view path) const;
    // The path of names from the root ("Camera/Canvas").
    std::string GetPath() const;

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto component = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = component.get();
        Attach(std::move(component));
        return raw;
    }
    // Adds a component of a registered type by its type name; null when the name is unknown.
    Component* AddComponent(std::string_view typeName);

    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsMarkedForDestroy()) return t;
        return nullptr;
    }
    Component* GetComponent(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // This object first, then its descendants depth first.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return nullptr;
        if (auto* t = GetComponent<T>()) return t;
        for (const auto& child : children_)
            if (auto* t = child->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy()) return;
        for (const auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsMarkedForDestroy()) out.push_back(t);
        for (const auto& child : children_) child->GetComponentsInChildren(out, includeInactive);
    }

    // Kept across scene loads (meaningful on roots).
    bool dontDestroyOnLoad = false;
    // The scene that the object's root belongs to (SceneManager.h): the scene being built when the root was made,
    // else the active scene. A child that becomes a root stays in its scene.
    int sceneHandle() const;

private:
    friend class SceneRuntime;
    explicit GameObject(std::string name);
    void Attach(std::unique_ptr<Component> component);
    void PropagateActive(bool wasActive);
    std::unique_ptr<GameObject> Detach();
    std::vector<std::unique_ptr<GameObject>>& Siblings() const;

    GameObject* parent_ = nullptr;
    std::vector<std::unique_ptr<GameObject>> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool isAsset_ = false;
    int sceneHandle_ = 0;  // roots only
};

}  // namespace engine

template <class T>
T* engine::Component::GetComponent() const {
    return gameObject_ ? gameObject_->GetComponent<T>() : nullptr;
}
