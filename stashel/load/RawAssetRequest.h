#pragma once
// The load of a raw file: an asset of the resources that is used as a file of its own (a video), whose bundle entry
// is the file itself. The load makes sure that a complete local copy exists and gives its local path in `path`.
// One live request per asset path (`Loaded`), shared by every caller and counted; pooled after the recycler disposed
// it. Its strategy comes from `CreateHandler` (RawAssetRequestHandlerRuntime by default). Main thread only.
#include <functional>
#include <memory>
#include <string_view>

#include "stashel/core/Runtime.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"
#include "stashel/load/RawAssetRequestHandler.h"

namespace stashel {

class RawAssetRequest;

struct RawAssetRequestState : LoadTable<RawAssetRequest> {
    using HandlerFactory = std::function<std::unique_ptr<RawAssetRequestHandler>(RawAssetRequest&)>;
    HandlerFactory CreateHandler = DefaultHandler;
    static std::unique_ptr<RawAssetRequestHandler> DefaultHandler(RawAssetRequest& request);
};

class RawAssetRequest : public LoadRequest {
    STASHEL_REQUEST(RawAssetRequest)
public:
    using HandlerFactory = RawAssetRequestState::HandlerFactory;

    // The live requests by asset path (exact), the pool, and the strategy factory; in the asset system's runtime.
    static inline RawAssetRequestState& state = Runtime::Area<RawAssetRequestState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;
    static inline HandlerFactory& CreateHandler = state.CreateHandler;

    // The manifest entry of the asset (its path, bundle index and manifest).
    HeldAsset info;
    std::unique_ptr<RawAssetRequestHandler> handler;

    // The live request of the asset, or a new one; with one more reference for the caller. None when no manifest of
    // the current version set lists the path.
    static std::shared_ptr<RawAssetRequest> GetAsync(std::string_view assetPath);

    void RecycleAsync() override;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnDispose() override;
};

}  // namespace stashel
