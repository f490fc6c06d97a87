/*
 * Delivers clicks to buttons. The path form finds the object and passes its button, or null, to
 * the pointer form, which makes the decision.
 */
#include "engine/ui/EventSystem.h"

#include "engine/scene/GameObject.h"
#include "engine/ui/Button.h"

namespace engine {

bool EventSystem::Click(Button* button) {
    if (!button || !button->IsClickable()) return false;
    button->onClick.Invoke();
    return true;
}

bool EventSystem::Click(std::string_view objectPath) {
    GameObject* object = GameObject::Find(objectPath);
    return object && Click(object->GetComponent<Button>());
}

}  // namespace engine
