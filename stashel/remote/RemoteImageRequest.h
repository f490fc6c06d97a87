#pragma once
// The load of an image, or a zip archive of images, from an address that the game code gives: an "https://"
// address is downloaded once through the downloader and kept in the remote-file cache, so later loads read the
// cached copy; any other address (an absolute path, a file:// or http:// address, a packed file) is read directly on
// every load. The result is one texture (`asset`) or, for an address ending ".zip", the archive's images by entry
// name (`assets`). A reference-counted load keyed by the address as given; its work is done by a replaceable
// strategy (RemoteImageRequestHandlerRuntime by default). The scheduler runs it in an image queue, which never
// holds up the recycling of released loads. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "engine/image/Texture2D.h"
#include "stashel/core/Runtime.h"
#include "stashel/load/LoadTable.h"
#include "stashel/remote/RemoteImageRequestHandler.h"
#include "stashel/remote/RemoteLoad.h"

namespace stashel {

class RemoteImageRequest;

struct RemoteImageRequestState : LoadTable<RemoteImageRequest> {
    using HandlerFactory = std::function<std::unique_ptr<RemoteImageRequestHandler>(RemoteImageRequest&)>;
    HandlerFactory CreateHandler;  // none: the default strategy
};

class RemoteImageRequest : public RemoteLoad<RemoteImageRequestHandler> {
    STASHEL_REQUEST(RemoteImageRequest)
public:
    using Texture = std::shared_ptr<engine::Texture2D>;
    using TextureMap = std::unordered_map<std::string, Texture>;
    using HandlerFactory = RemoteImageRequestState::HandlerFactory;

    // Live loads by address, pooled request objects and the strategy factory live in the asset system's runtime.
    static inline RemoteImageRequestState& state = Runtime::Area<RemoteImageRequestState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;
    // Makes the strategy of each new load; settable. Empty: RemoteImageRequestHandlerRuntime::CreateInstance.
    static inline HandlerFactory& CreateHandler = state.CreateHandler;

    Texture asset;            // a single image
    TextureMap assets;        // the images of a zip archive, by entry name

    // One counted reference of the live load of `path`, or of a new one; none (with an error line) for an empty
    // address or one that is neither an absolute address nor an absolute path.
    static std::shared_ptr<RemoteImageRequest> Load(const std::string& path);

    void RecycleAsync() override;

protected:
    void OnDispose() override;
    // Back into this type's pool.
    virtual void OnRemove();
};

}  // namespace stashel
