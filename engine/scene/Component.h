#pragma once
// A component of a scene object: the per-frame callbacks (Awake when first active, OnEnable/OnDisable, Start before
// its first Update, Update every frame while active and enabled, OnGUI once per frame after the routines and delayed
// calls while active and enabled, the place for immediate-mode GUI calls, OnDestroy), routines owned by the
// component, delayed calls and host messages by method name.
// Main thread only.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/Routine.h"

namespace engine {

class FieldTable;
class GameObject;

// Declares a component type's registered name.
#define ENGINE_COMPONENT(Type)                              \
public:                                                     \
    static constexpr std::string_view kTypeName = #Type;    \
    std::string_view TypeName() const override { return kTypeName; }

class Component : public Object {
public:
    ~Component() override;

    virtual std::string_view TypeName() const { return "Component"; }
    GameObject* gameObject() const { return gameObject_; }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    template <class T>
    T* GetComponent() const;

    // Starts a routine: it runs at once up to its first wait, then the frame loop resumes it. It stops when the
    // component is destroyed or its object deactivated. Returns null (and logs) on an inactive object.
    std::shared_ptr<Coroutine> StartCoroutine(Routine routine);
    void StopCoroutine(const std::shared_ptr<Coroutine>& routine);
    void StopAllCoroutines();

    // Calls the method with this name (see CallMethod) after `seconds` of game time.
    void Invoke(std::string methodName, float seconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view methodName);
    bool IsInvoking(std::string_view methodName) const;

    // The table of methods callable by name (delayed calls, host messages). Returns false when this type has no
    // method of that name. Types override it with a MethodTable and fall back to their base.
    virtual bool CallMethod(std::string_view method, const std::string& argument);

    // The fields that template and scene files set and that instantiation copies (FieldTable.h); none by default.
    virtual const FieldTable* Fields() const { return nullptr; }

protected:
    Component();
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void OnGUI() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}

private:
    friend class GameObject;
    friend class SceneRuntime;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool onEnableCalled_ = false;
    bool onDestroyCalled_ = false;
    size_t creationIndex_ = 0;
    std::vector<std::shared_ptr<Coroutine>> routines_;

    void RefreshEnabledState();  // calls Awake/OnEnable/OnDisable as the effective state changed
};

// Methods callable by name for a component type T: a method without arguments, or one with one text.
template <class T>
class MethodTable {
public:
    using Entry = std::variant<void (T::*)(), void (T::*)(const std::string&)>;
    MethodTable(std::initializer_list<std::pair<std::string_view, Entry>> entries) : entries_(entries) {}

    bool Call(T& target, std::string_view method, const std::string& argument) const {
        for (const auto& [name, entry] : entries_) {
            if (name != method) continue;
            if (auto* plain = std::get_if<void (T::*)()>(&entry))
                (target.**plain)();
            else
                (target.*std::get<1>(entry))(argument);
            return true;
        }
        return false;
    }

private:
    std::vector<std::pair<std::string_view, Entry>> entries_;
};

}  // namespace engine

// GameObject.h defines Component::GetComponent, which needs both types complete.
#include "engine/scene/GameObject.h"
