#pragma once
// A preload: loads and holds the bundles that an asset needs without loading the asset itself, so that later loads
// of assets from those bundles find them loaded. One live preload per asset path (`Loaded`), shared and counted
// like every load, and kept in the counts by asset path (References.h). Its strategy is always
// PreloadRequestHandlerRuntime. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "stashel/core/Runtime.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"
#include "stashel/load/PreloadRequestHandler.h"

namespace stashel {

class PreloadRequest;

struct PreloadRequestState : LoadTable<PreloadRequest> {};

class PreloadRequest : public LoadRequest {
    STASHEL_REQUEST(PreloadRequest)
public:
    static inline PreloadRequestState& state = Runtime::Area<PreloadRequestState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;
    // The strategy of every preload.
    static std::unique_ptr<PreloadRequestHandler> CreateHandler(PreloadRequest& request);

    HeldAsset info;
    std::unique_ptr<PreloadRequestHandler> handler;

    // The live preload of the path, or a new one, with one more reference; none when the version set does not
    // list the path.
    static std::shared_ptr<PreloadRequest> Load(std::string_view path);

    void LoadAsync() override;
    void Release() override;
    void RecycleAsync() override;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnWaitForCompletion() override;
    void OnDispose() override;

private:
    std::string key_;  // the entry's path (empty when it has none), under which it is in Loaded
};

}  // namespace stashel
