/*
 * Shares one request per raw asset path and lets a replaceable handler find or fetch the file.
 */
#include "stashel/load/RawAssetRequest.h"

#include <string>

#include "stashel/load/RawAssetRequestHandlerRuntime.h"
#include "stashel/versions/Assets.h"

namespace stashel {

std::unique_ptr<RawAssetRequestHandler> RawAssetRequestState::DefaultHandler(RawAssetRequest& request) {
    return RawAssetRequestHandlerRuntime::CreateInstance(request);
}

std::shared_ptr<RawAssetRequest> RawAssetRequest::GetAsync(std::string_view assetPath) {
    HeldAsset asset = FindHeldAsset(Assets::Versions, assetPath);
    if (!asset) return nullptr;
    return state.Load(asset->path, [&](RawAssetRequest& request) {
        request.info = asset;
        // Only a starting value: the default handler overwrites it with the local file's path.
        request.path = std::string(asset->path);
        // With an empty factory the request has no handler, and the start and update hooks do
        // nothing.
        request.handler = CreateHandler ? CreateHandler(request) : nullptr;
    });
}

void RawAssetRequest::OnStart() {
    if (handler) handler->OnStart();
}

void RawAssetRequest::OnUpdated() {
    if (handler) handler->Update();
}

void RawAssetRequest::RecycleAsync() {
    // The key comes from info because path may name a local file by now.
    if (info) state.Forget(info->path, *this);
}

void RawAssetRequest::OnDispose() {
    // A started download is not cancelled: it runs on in the downloader and its file stays.
    handler.reset();
    info.reset();
    state.Pool(SelfAs<RawAssetRequest>());
}

}  // namespace stashel
