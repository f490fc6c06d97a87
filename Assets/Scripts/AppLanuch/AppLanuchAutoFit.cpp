#include "Assets/Scripts/AppLanuch/AppLanuchAutoFit.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/Debug.h"
#include "engine/scene/GameObject.h"
#include "engine/Screen.h"

namespace tazu {
namespace {
const engine::ComponentRegistration<AppLanuchAutoFit> registration;
}  // namespace

void AppLanuchAutoFit::Awake() {
    canvasScaler = gameObject()->GetComponentInChildren<engine::CanvasScaler>(true);
    Fit();
}

void AppLanuchAutoFit::Fit() {
    if (!canvasScaler) {
        engine::Debug::LogError("AppLanuchAutoFit: no canvas scaler on " + gameObject()->GetPath() + " or below it",
                                this);
        return;
    }
    const int width = engine::Screen::width(), height = engine::Screen::height();
    const engine::Vector2 reference = canvasScaler->referenceResolution;
    if (width <= 0 || height <= 0 || !(reference.x > 0) || !(reference.y > 0)) return;
    const float s = static_cast<float>(width) / static_cast<float>(height);
    const float r = reference.x / reference.y;
    canvasScaler->matchWidthOrHeight = s < r ? 0.0f : 1.0f;
}

}  // namespace tazu
