#pragma once
// The strategy of an asset load, and the default one: first the bundles of the path (Dependencies.h), then the
// object from the asset's own bundle through the engine's asynchronous load. Progress runs to 0.5 while the bundles
// load and on to 1 while the object loads. Main thread only.
#include <cstdint>
#include <memory>

#include "stashel/core/BlockPool.h"

namespace engine {
class AssetBundleRequest;
}

namespace stashel {

class AssetRequest;
class Dependencies;

class AssetRequestHandler {
public:
    virtual ~AssetRequestHandler() = default;
    virtual void OnStart() = 0;
    virtual void Update() = 0;
    virtual void Dispose() = 0;
    // Completes the request within the call.
    virtual void WaitForCompletion() = 0;
};

// Made for every first load of a path, so it comes from the block pools.
class AssetRequestHandlerRuntime final : public AssetRequestHandler, public PooledNew<AssetRequestHandlerRuntime> {
public:
    enum class Step : int32_t { LoadDependencies = 0, LoadAsset = 1 };

    explicit AssetRequestHandlerRuntime(AssetRequest& request) : _request(request) {}

    void OnStart() override;
    void Update() override;
    void Dispose() override;
    void WaitForCompletion() override;

    Dependencies* _dependencies = nullptr;  // the runtime owns the sets
    std::shared_ptr<engine::AssetBundleRequest> _loadAssetAsync;
    Step _step = Step::LoadDependencies;
    AssetRequest& _request;

private:
    void LoadAsset();
    void SetResult();
};

}  // namespace stashel
