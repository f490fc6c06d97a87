#pragma once
// A store of scenes besides the packed scene files: a loaded resource bundle carries scene entries. The bundles'
// bookkeeping adds each bundle to the player's scenes (SceneState) as it is loaded and takes it out before it is
// freed, so that scene loads find the scenes of every loaded bundle without the scene knowing bundles.
// Main thread only.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SceneStore {
public:
    // The paths of the store's scenes, in its order.
    virtual std::vector<std::string> GetAllScenePaths() const = 0;
    // The text of a scene (the form of SceneFile), by path or short name; nothing, with the reason, when it cannot
    // be read.
    virtual std::optional<std::string> LoadSceneText(std::string_view name, std::string* error = nullptr) const = 0;

protected:
    ~SceneStore() = default;
};

}  // namespace engine
