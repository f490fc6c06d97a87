#pragma once
// A scene load or unload that the player runs over later frames (SceneManager.h). `progress` climbs to 0.9 while
// the scene is read; a load whose `allowSceneActivation` is off stays there, scene read but not built, until the
// flag is set; `isDone` once the scene is built (or removed). Main thread only.
#include <string>

namespace engine {

class AsyncOperation {
public:
    bool isDone() const { return done_; }
    float progress() const { return progress_; }
    // Why a load ended without a scene (its data could not be read); empty otherwise.
    const std::string& error() const { return error_; }
    // Whether the loaded scene may be built and activated as soon as it is read.
    bool allowSceneActivation = true;

private:
    friend class SceneState;
    bool done_ = false;
    float progress_ = 0;
    std::string error_;
};

}  // namespace engine
