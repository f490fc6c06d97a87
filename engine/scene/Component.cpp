/*
 * Turns changes of a component's effective state (its own flag, its object's activity, its
 * destruction) into Awake, OnEnable and OnDisable, and owns the routines it starts.
 * RefreshEnabledState does this by comparing the current state with flags of what was already
 * called. Delayed calls are handed to the current SceneRuntime.
 */
#include "engine/scene/Component.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/scene/SceneRuntime.h"

namespace engine {

Component::Component() : Object("") {}

Component::~Component() {
    for (auto& routine : routines_) routine->Stop();
}

// Disabling only the component leaves its routines running; deactivating its object stops them.
void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    RefreshEnabledState();
}

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy() && !onDestroyCalled_;
}

void Component::RefreshEnabledState() {
    bool active = gameObject_ && gameObject_->activeInHierarchy() && !onDestroyCalled_;
    if (active && !awoken_) {
        // Awake runs once, even on a disabled component. The flag is set first because Awake may
        // call SetEnabled and re-enter here.
        awoken_ = true;
        Awake();
    }
    // `enabled_` is read again after Awake: if Awake disabled the component, OnEnable is not
    // called; if a nested refresh already called it, it isn't repeated.
    bool shouldBeEnabled = active && enabled_ && !onDestroyCalled_;
    if (shouldBeEnabled && !onEnableCalled_) {
        onEnableCalled_ = true;
        OnEnable();
    } else if (!shouldBeEnabled && onEnableCalled_) {
        onEnableCalled_ = false;
        OnDisable();
    }
    // Routines end with their object's deactivation, as the engine does.
    if (!active) StopAllCoroutines();
}

std::shared_ptr<Coroutine> Component::StartCoroutine(Routine routine) {
    // `enabled_` is not checked, so a disabled component on an active object can start routines.
    if (!gameObject_ || !gameObject_->activeInHierarchy() || onDestroyCalled_) {
        Debug::LogError("Coroutine couldn't be started because the game object '" +
                            (gameObject_ ? gameObject_->name : std::string()) + "' is inactive!",
                        this);
        return nullptr;
    }
    std::erase_if(routines_, [](const auto& r) { return r->finished(); });
    auto coroutine = std::make_shared<Coroutine>(std::move(routine), this);
    // Stored before the first step, so a StopAllCoroutines made inside that step finds it.
    routines_.push_back(coroutine);
    SceneRuntime::Current().RegisterRoutine(coroutine);
    coroutine->Step();
    return coroutine;
}

// Null and another component's routine are ignored.
void Component::StopCoroutine(const std::shared_ptr<Coroutine>& routine) {
    if (routine && routine->owner() == this) routine->Stop();
}

void Component::StopAllCoroutines() {
    // Stopping may run destructors of routine locals that start or stop routines; work on a copy.
    auto routines = routines_;
    for (auto& routine : routines) routine->Stop();
    // Routines started while the copy was being stopped are not in it, and stay here unless
    // finished.
    std::erase_if(routines_, [](const auto& r) { return r->finished(); });
}

void Component::Invoke(std::string methodName, float seconds) {
    SceneRuntime::Current().ScheduleInvoke(this, std::move(methodName), seconds);
}

void Component::CancelInvoke() { SceneRuntime::Current().CancelInvoke(this, {}, true); }

void Component::CancelInvoke(std::string_view methodName) {
    SceneRuntime::Current().CancelInvoke(this, methodName, false);
}

bool Component::IsInvoking(std::string_view methodName) const {
    return SceneRuntime::Current().IsInvoking(this, methodName);
}

// End of the fallback chain: no type had the method.
bool Component::CallMethod(std::string_view, const std::string&) { return false; }

}  // namespace engine
