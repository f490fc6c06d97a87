#pragma once
// The analytics SDK's main component: the scene object by which the platform's SDK is present in the game's scene.
// The application creates it once at start-up. The desktop player's SDK needs nothing from it, so it holds no state
// and does nothing of its own. Main thread only.
#include "engine/scene/Component.h"

namespace engine::analytics {

class SdkComponent : public Component {
    ENGINE_COMPONENT(SdkComponent)
};

}  // namespace engine::analytics
