#pragma once
// The strategy of an avatar-part load: the remote-image steps, then the cutting of the atlas into cells or the
// scaling of a zip's entries to the small size (256 pixels at quality "High", else 128). Avatar parts are user
// content, so images are decoded only within the engine's cap for outside images (each image, and a zip's entries
// together) and archives within its zip caps. An atlas read from the cache or a local address is decoded in one
// pass and cut in the next. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>

#include "stashel/remote/RemoteImageRequest.h"
#include "stashel/remote/RemoteImageRequestHandlerRuntime.h"

namespace stashel {

class UGCPartRemoteRequest;

class UGCPartRemoteRequestHandler : public RemoteImageRequestHandlerRuntime {
public:
    using Texture = RemoteImageRequest::Texture;
    using TextureMap = RemoteImageRequest::TextureMap;

    explicit UGCPartRemoteRequestHandler(UGCPartRemoteRequest& request);
    static std::unique_ptr<RemoteImageRequestHandler> CreateInstance(UGCPartRemoteRequest& request);

    // 256 at quality "High", else 128; read anew at each use.
    static int SmallSize();

    // Cuts the request's atlas, or first decodes the atlas read into `bytes`.
    void SplitTextures();
    // The cells of `texture`, `smallSize` pixels square, row by row from the bottom, each row from the left, named
    // "1", "1_alpha", "2", ... until `texCount` cells are cut (at least one). Nothing, after a "SplitTextures:" error
    // line, when the texture holds no whole cell. The caller lets the atlas go on success.
    static std::optional<TextureMap> SplitTextures(const Texture& texture, int smallSize, int texCount);
    // `source` scaled to the size by bilinear interpolation (source unchanged when it has that size already);
    // the result keeps the source's name.
    static Texture ScaleTexture(const Texture& source, int targetWidth, int targetHeight);

protected:
    void OnDownloadCompleted(DownloadContentRequest& transfer) override;
    void UpdateUnzip() override;

private:
    UGCPartRemoteRequest& part();
    void UnzipParts();
};

}  // namespace stashel
