#pragma once
// The default strategy of a scene load: the scene's bundle set (the bundle that holds the scene and the bundles it
// depends on, shared with the asset and preload loads of the same path), then the engine's load of the scene by the
// file name of its path without the extension. Half of the request's progress goes to the bundles. Only the
// synchronous finish looks at the bundles' results: the asynchronous path asks the engine for the scene once they
// are all complete, whatever their results. Main thread only.
#include <memory>

#include "stashel/load/SceneRequestHandler.h"

namespace stashel {

class Dependencies;
class SceneRequest;

class SceneRequestHandlerRuntime final : public SceneRequestHandler {
public:
    explicit SceneRequestHandlerRuntime(SceneRequest& request) : _request(request) {}

    float progressRate() const override { return 0.5f; }
    void OnStart() override;
    void Update() override;
    void Release() override;
    std::shared_ptr<engine::AsyncOperation> LoadSceneAsync() override;
    bool IsReady() override;
    void WaitForCompletion() override;

private:
    Dependencies* _dependencies = nullptr;  // the set lives for the run; this strategy holds one use of it
    SceneRequest& _request;
};

}  // namespace stashel
