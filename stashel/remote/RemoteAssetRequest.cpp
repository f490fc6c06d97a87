#include "stashel/remote/RemoteAssetRequest.h"

#include "stashel/remote/RemoteAddress.h"

namespace stashel {

std::shared_ptr<RemoteAssetRequest> RemoteAssetRequest::Load(const std::string& path) {
    if (!RemoteAddress::Accept(path, "RemoteImageRequest", true)) return nullptr;
    return state.Load(path, [&](RemoteAssetRequest& request) {
        request.SetUp(path);
        request.handler = CreateHandler ? CreateHandler(request) : RemoteAssetRequestHandler::CreateInstance(request);
    });
}

void RemoteAssetRequest::RecycleAsync() { state.Forget(path, *this); }

void RemoteAssetRequest::OnRemove() { state.Pool(SelfAs<RemoteAssetRequest>()); }

void RemoteAssetRequest::OnDispose() {
    DisposeLoad();
    asset.reset();
    status = Status::Wait;
    OnRemove();
}

}  // namespace stashel
