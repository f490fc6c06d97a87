#include "engine/analytics/SdkComponent.h"

#include "engine/scene/ComponentRegistry.h"

namespace engine::analytics {
namespace {
const ComponentRegistration<SdkComponent> registration;
}
}  // namespace engine::analytics
