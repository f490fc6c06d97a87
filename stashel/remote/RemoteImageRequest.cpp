#include "stashel/remote/RemoteImageRequest.h"

#include "stashel/load/References.h"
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

void RemoteImageRequest::SetUp(const std::string& address) {
    isLocalUrl = !RemoteAddress::IsRemote(address);
    isZip = RemoteAddress::IsZip(address);
    path = address;
}

void RemoteImageRequest::End(Result value, std::optional<std::string> message) {
    if (value == Result::Success)
        SetResult(value);
    else
        SetResult(value, std::move(message));
    if (handler) handler->Dispose();
}

void RemoteImageRequest::LoadAsync() {
    References::Retain(path);
    LoadRequest::LoadAsync();
}

void RemoteImageRequest::Release() {
    if (refCount() >= 1) References::Release(path);
    LoadRequest::Release();
}

void RemoteImageRequest::RecycleAsync() { state.Forget(path, *this); }

void RemoteImageRequest::OnStart() {
    if (handler) handler->OnStart();
}

void RemoteImageRequest::OnUpdated() {
    if (handler) handler->Update();
}

void RemoteImageRequest::OnWaitForCompletion() {
    if (handler) handler->WaitForCompletion();
}

void RemoteImageRequest::OnRemove() { state.Pool(SelfAs<RemoteImageRequest>()); }

void RemoteImageRequest::OnDispose() {
    OnRemove();
    if (handler) handler->Dispose();
    handler.reset();
    asset.reset();
    assets.clear();
    isLocalUrl = false;
    isZip = false;
}

}  // namespace stashel
