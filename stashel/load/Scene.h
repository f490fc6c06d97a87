#pragma once
// The facade of scene loads (SceneRequest.h). The scene bookkeeping holds the reference of each load. Main thread
// only.
#include <memory>
#include <string_view>

#include "stashel/load/SceneRequest.h"

namespace stashel {

class Scene {
public:
    // The load of the scene at `path`; none when the version set does not list it.
    static std::shared_ptr<SceneRequest> LoadAsync(std::string_view path, bool withAdditive = false);
    // The same, complete when it returns.
    static std::shared_ptr<SceneRequest> Load(std::string_view path, bool withAdditive = false);
};

}  // namespace stashel
