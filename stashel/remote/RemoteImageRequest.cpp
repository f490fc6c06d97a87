/*
 * Hands out image loads through the shared table `state`, checking the address first and giving a
 * new request its strategy during set-up.
 */
#include "stashel/remote/RemoteImageRequest.h"

#include "stashel/remote/RemoteAddress.h"
#include "stashel/remote/RemoteImageRequestHandlerRuntime.h"

namespace stashel {

std::shared_ptr<RemoteImageRequest> RemoteImageRequest::Load(const std::string& path) {
    if (!RemoteAddress::Accept(path, "RemoteImageRequest", true)) return nullptr;
    return state.Load(path, [&](RemoteImageRequest& request) {
        request.SetUp(path);
        request.handler = CreateHandler ? CreateHandler(request) : RemoteImageRequestHandlerRuntime::CreateInstance(request);
    });
}

void RemoteImageRequest::RecycleAsync() { state.Forget(path, *this); }

void RemoteImageRequest::OnRemove() { state.Pool(SelfAs<RemoteImageRequest>()); }

void RemoteImageRequest::OnDispose() {
    OnRemove();
    DisposeLoad();
    // Only this request's references are dropped; a texture that is also held elsewhere lives on.
    asset.reset();
    assets.clear();
}

}  // namespace stashel
