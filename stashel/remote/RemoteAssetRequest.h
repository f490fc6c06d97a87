#pragma once
// The load of the raw content of an address as bytes, for the game code: an "https://" address is fetched with the
// load's own web GET (not through the downloader) and kept in the remote-file cache, so later loads read the cached
// copy; any other address is read directly on every load. The content is a shared buffer: what a caller took stays
// valid after the load is released and recycled. A reference-counted load keyed by the address as given, with a
// replaceable strategy (RemoteAssetRequestHandler). The scheduler runs it in a plain queue. Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "stashel/core/Runtime.h"
#include "stashel/load/LoadTable.h"
#include "stashel/remote/RemoteAssetRequestHandler.h"
#include "stashel/remote/RemoteLoad.h"

namespace stashel {

class RemoteAssetRequest;

struct RemoteAssetRequestState : LoadTable<RemoteAssetRequest> {
    using HandlerFactory = std::function<std::unique_ptr<RemoteAssetRequestHandler>(RemoteAssetRequest&)>;
    HandlerFactory CreateHandler;  // none: the default strategy
};

class RemoteAssetRequest : public RemoteLoad<RemoteAssetRequestHandler> {
    STASHEL_REQUEST(RemoteAssetRequest)
public:
    using Bytes = std::shared_ptr<const std::string>;
    using HandlerFactory = RemoteAssetRequestState::HandlerFactory;

    static inline RemoteAssetRequestState& state = Runtime::Area<RemoteAssetRequestState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;
    // Makes the strategy of each new load; settable. Empty: RemoteAssetRequestHandler::CreateInstance.
    static inline HandlerFactory& CreateHandler = state.CreateHandler;

    Bytes asset;  // the content (a zip is delivered unchanged)

    // One counted reference of the live load of `path`, or of a new one; none (with an error line) for an empty
    // address or one that is neither an absolute address nor an absolute path.
    static std::shared_ptr<RemoteAssetRequest> Load(const std::string& path);

    void RecycleAsync() override;

protected:
    void OnDispose() override;
    virtual void OnRemove();
};

}  // namespace stashel
