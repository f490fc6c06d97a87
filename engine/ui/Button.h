#pragma once
// A button of the screen UI: its click listeners run when a click reaches it (EventSystem::Click), which happens only
// while the button is active, enabled and interactable. Main thread only.
#include "engine/scene/Component.h"
#include "engine/ui/UIEvent.h"

namespace engine {

class Button : public Component {
    ENGINE_COMPONENT(Button)
public:
    UIEvent onClick;
    bool interactable = true;

    // Whether a click reaches the button now.
    bool IsClickable() const { return interactable && isActiveAndEnabled(); }

    const FieldTable* Fields() const override;
};

}  // namespace engine
