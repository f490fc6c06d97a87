#pragma once
// The component of the first scene that releases the loads of destroyed objects: at most once per `updateInterval`
// of real time it checks every autorelease cache (AutoreleaseCache::UpdateAllCaches). Main thread only.
#include "engine/scene/Component.h"

namespace stashel {

class AutoreleaseUpdater : public engine::Component {
    ENGINE_COMPONENT(AutoreleaseUpdater)
public:
    float updateInterval = 0.3f;  // seconds between two checks
    float _lastUpdateTime = 0;    // real time of the last check

    const engine::FieldTable* Fields() const override;

protected:
    void Update() override;
};

}  // namespace stashel
