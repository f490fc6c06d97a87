#pragma once
// Chooses once, when it is created, whether the launcher's canvas scales with the screen's width or its height:
// with the width on a screen narrower than the canvas's reference, with the height otherwise. It does not follow
// later changes of the screen size. Main thread only.
#include "engine/scene/Component.h"
#include "engine/scene/Object.h"
#include "engine/ui/CanvasScaler.h"

namespace tazu {

class AppLanuchAutoFit : public engine::Component {
    ENGINE_COMPONENT(AppLanuchAutoFit)
public:
    // The scaler on this object or below it, inactive objects included.
    engine::Ref<engine::CanvasScaler> canvasScaler;

protected:
    void Awake() override;

private:
    // Sets the scaler's match: 0 (width) when the screen's aspect is below the reference's, else 1 (height). A
    // screen or reference with a side of no size leaves the match as it is.
    void Fit();
};

}  // namespace tazu
