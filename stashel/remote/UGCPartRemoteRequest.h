#pragma once
// The load of a player-made avatar part: an atlas image whose square cells are the part's textures, a colour and an
// alpha cell for each ('1', '1_alpha', '2', '2_alpha', ...), fetched, cached and read like a remote image and then
// cut into `textureCount` cells of the small size (UGCPartRemoteRequestHandler). An address ending ".zip" holds the
// textures as separate entries instead, each scaled to the small size. On success `assets` holds the textures and
// `asset` is none. Its own table of live loads by address, its own pool and its own image queue. Main thread only.
#include <cstdint>
#include <memory>
#include <string>

#include "stashel/remote/RemoteImageRequest.h"

namespace stashel {

class UGCPartRemoteRequest;

struct UGCPartRemoteRequestState : LoadTable<UGCPartRemoteRequest> {};

class UGCPartRemoteRequest : public RemoteImageRequest {
    STASHEL_REQUEST(UGCPartRemoteRequest)
public:
    static inline UGCPartRemoteRequestState& state = Runtime::Area<UGCPartRemoteRequestState>();
    static inline auto& Loaded = state.Loaded;
    static inline auto& Unused = state.Unused;

    int32_t textureCount = 0;  // cells to cut, colour and alpha cells counted apart
    std::string originPath;    // kept for the caller

    // One counted reference of the live load of `downloadPath` (whose count and origin stay those of its first
    // load), or of a new one; none, with the "UGCPartRemoteRequest Error Url:" line, for an address that is
    // empty or neither an absolute address nor an absolute path.
    static std::shared_ptr<UGCPartRemoteRequest> Load(int32_t textureCount, const std::string& downloadPath,
                                                      const std::string& originPath);

    void RecycleAsync() override;

protected:
    void OnRemove() override;
};

}  // namespace stashel
