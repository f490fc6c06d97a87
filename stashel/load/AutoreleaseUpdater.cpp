/*
 * Runs the autorelease check from the component's update, spaced by an interval of real time.
 */
#include "stashel/load/AutoreleaseUpdater.h"

#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/FieldTable.h"
#include "engine/Time.h"
#include "stashel/load/AutoreleaseCache.h"

namespace stashel {
namespace {
const engine::ComponentRegistration<AutoreleaseUpdater> registration;
}  // namespace

const engine::FieldTable* AutoreleaseUpdater::Fields() const {
    static const engine::FieldTable table{{engine::MakeField("updateInterval", &AutoreleaseUpdater::updateInterval)}};
    return &table;
}

void AutoreleaseUpdater::Update() {
    if (engine::Time::realtimeSinceStartup() - _lastUpdateTime <= updateInterval) return;
    AutoreleaseCache::UpdateAllCaches();
    // Read again after the check, so the interval runs from its end: at 0.3, one ending at 10.0 s
    // lets the next run past 10.3 s.
    _lastUpdateTime = static_cast<float>(engine::Time::realtimeSinceStartup());
}

}  // namespace stashel
