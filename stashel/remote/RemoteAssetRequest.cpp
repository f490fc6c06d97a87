#include "stashel/remote/RemoteAssetRequest.h"

#include "stashel/load/References.h"
#include "stashel/remote/RemoteAddress.h"
#include "stashel/remote/RemoteAssetRequestHandler.h"

namespace stashel {

RemoteAssetRequest::RemoteAssetRequest() = default;
RemoteAssetRequest::~RemoteAssetRequest() = default;

std::shared_ptr<RemoteAssetRequest> RemoteAssetRequest::Load(const std::string& path) {
    if (!RemoteAddress::Accept(path, "RemoteImageRequest", true)) return nullptr;
    return state.Load(path, [&](RemoteAssetRequest& request) {
        request.isLocalUrl = !RemoteAddress::IsRemote(path);
        request.isZip = RemoteAddress::IsZip(path);
        request.path = path;
        request.handler = CreateHandler ? CreateHandler(request) : RemoteAssetRequestHandler::CreateInstance(request);
    });
}

void RemoteAssetRequest::End(Result value, std::optional<std::string> message) {
    if (value == Result::Success)
        SetResult(value);
    else
        SetResult(value, std::move(message));
    if (handler) handler->Dispose();
}

void RemoteAssetRequest::LoadAsync() {
    References::Retain(path);
    LoadRequest::LoadAsync();
}

void RemoteAssetRequest::Release() {
    if (refCount() >= 1) References::Release(path);
    LoadRequest::Release();
}

void RemoteAssetRequest::RecycleAsync() { state.Forget(path, *this); }

void RemoteAssetRequest::OnStart() {
    if (handler) handler->OnStart();
}

void RemoteAssetRequest::OnUpdated() {
    if (handler) handler->Update();
}

void RemoteAssetRequest::OnWaitForCompletion() {
    if (handler) handler->WaitForCompletion();
}

void RemoteAssetRequest::OnRemove() { state.Pool(SelfAs<RemoteAssetRequest>()); }

void RemoteAssetRequest::OnDispose() {
    if (handler) handler->Dispose();
    handler.reset();
    asset.reset();
    isLocalUrl = false;
    isZip = false;
    status = Status::Wait;
    OnRemove();
}

}  // namespace stashel
