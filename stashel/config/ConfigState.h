#pragma once
// Everything of the configuration layer that lives for the whole run, in one place, reached through one accessor:
// the configuration service's endpoints (settings) and the configuration manager's single component. It is an area
// of the asset system's runtime, so Runtime::Reset (the player's end) puts it back to its start values.
// Main thread only.
#include <string>

#include "engine/scene/Object.h"

namespace stashel {

class GlobalConfigManager;

struct ConfigState {
    // Base addresses (scheme, host, port) of the configuration service. Loopback by default: the real hosts are
    // given by whoever runs the application.
    std::string productionEndpoint = "https://127.0.0.1:8443";
    std::string testEndpoint = "https://127.0.0.1:8444";

    engine::Ref<GlobalConfigManager> instance;

    static ConfigState& Get();
};

}  // namespace stashel
