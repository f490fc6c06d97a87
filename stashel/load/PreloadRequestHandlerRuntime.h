#pragma once
// The strategy of every preload: it takes one use of the asset's bundle set (shared with the asset and scene loads of
// the path) and holds it until the preload is disposed, so that later loads of assets from those bundles find them
// loaded. Half of the progress goes to the bundles; the preload fails with "preload fail" when any of them failed.
// Main thread only.
#include "stashel/load/PreloadRequestHandler.h"

namespace stashel {

class Dependencies;
class PreloadRequest;

class PreloadRequestHandlerRuntime final : public PreloadRequestHandler {
public:
    explicit PreloadRequestHandlerRuntime(PreloadRequest& request) : _request(request) {}

    void OnStart() override;
    void Update() override;
    void Dispose() override;
    void WaitForCompletion() override;

private:
    void SetResult();

    Dependencies* _dependencies = nullptr;  // the set lives for the run; this strategy holds one use of it
    PreloadRequest& _request;
};

}  // namespace stashel
