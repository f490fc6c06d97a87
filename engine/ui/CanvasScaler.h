#pragma once
// Scales a canvas with the screen: the canvas is laid out for a reference resolution, and on another screen it is
// scaled by the screen's width, its height, or a blend of the two (matchWidthOrHeight 0, 1, or between). A scale
// that cannot be computed (a screen or reference of no size) is 1. Main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/Vector2.h"

namespace engine {

class CanvasScaler : public Component {
    ENGINE_COMPONENT(CanvasScaler)
public:
    Vector2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;

    // The canvas's scale on the current screen: 2 to the power of the blend of log2(screen width / reference width)
    // and log2(screen height / reference height).
    float scaleFactor() const;

    const FieldTable* Fields() const override;
};

}  // namespace engine
