#pragma once
// The strategy of a scene load (SceneRequest.h): brings in what the scene needs, then starts the engine's scene load.
// Main thread only.
#include <memory>

#include "engine/scene/AsyncOperation.h"

namespace stashel {

class SceneRequestHandler {
public:
    virtual ~SceneRequestHandler() = default;
    // The share of the request's progress that the engine's scene load takes (the rest is what comes before it).
    virtual float progressRate() const = 0;
    // Once, when the request starts.
    virtual void OnStart() = 0;
    // Every scheduler pass while the request is not complete.
    virtual void Update() = 0;
    // Gives back what OnStart took; when the request is disposed.
    virtual void Release() = 0;
    // Starts the engine's load of the scene, single or additive as the request says; none when the engine has none.
    virtual std::shared_ptr<engine::AsyncOperation> LoadSceneAsync() = 0;
    // Whether the engine's scene load may start.
    virtual bool IsReady() = 0;
    // Finishes the load within the call (what it needs, then the scene itself) and completes the request.
    virtual void WaitForCompletion() = 0;
};

}  // namespace stashel
