/*
 * Shares one counted preload per listed asset path and leaves the work to its handler. Load fills
 * a request and attaches the handler; the start, update and wait hooks forward to it until
 * disposal takes the request out of the table and drops its handler and entry.
 */
#include "stashel/load/PreloadRequest.h"

#include "stashel/load/PreloadRequestHandlerRuntime.h"
#include "stashel/load/References.h"
#include "stashel/versions/Assets.h"

namespace stashel {

std::unique_ptr<PreloadRequestHandler> PreloadRequest::CreateHandler(PreloadRequest& request) {
    return std::make_unique<PreloadRequestHandlerRuntime>(request);
}

std::shared_ptr<PreloadRequest> PreloadRequest::Load(std::string_view path) {
    HeldAsset asset = FindHeldAsset(Assets::Versions, path);
    if (!asset) return nullptr;
    const std::string key(asset->path);
    return state.Load(key, [&](PreloadRequest& request) {
        request.info = asset;
        request.key_ = key;
        request.path = key;
        request.handler = CreateHandler(request);
    });
}

void PreloadRequest::LoadAsync() {
    References::Retain(path);
    LoadRequest::LoadAsync();
}

void PreloadRequest::Release() {
    // Checked before the base class handles the release: at refCount() 0 nothing is taken off the
    // path's counts that LoadAsync raised.
    if (refCount() >= 1) References::Release(path);
    LoadRequest::Release();
}

void PreloadRequest::OnStart() {
    if (handler) handler->OnStart();
}

void PreloadRequest::OnUpdated() {
    if (handler) handler->Update();
}

void PreloadRequest::OnWaitForCompletion() {
    if (handler) handler->WaitForCompletion();
}

void PreloadRequest::RecycleAsync() { state.Forget(key_, *this); }

void PreloadRequest::OnDispose() {
    // Only its own entry: a new preload of the same path may be live under the key by now.
    state.Forget(key_, *this);
    state.Pool(SelfAs<PreloadRequest>());
    // Must come before the reset, since destroying the handler does not give back its use of the
    // bundle set.
    if (handler) handler->Dispose();
    handler.reset();
    info.reset();
}

}  // namespace stashel
