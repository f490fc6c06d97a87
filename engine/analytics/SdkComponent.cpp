#include "engine/analytics/SdkComponent.h"

#include "engine/ComponentRegistry.h"

namespace engine::analytics {
namespace {
const ComponentRegistration<SdkComponent> registration;
}
}  // namespace engine::analytics
