/*
 * Ties avatar-part loads to their own table: Load obtains a request by address and equips a new
 * one with its strategy, while RecycleAsync and OnRemove hand it back to the table.
 */
#include "stashel/remote/UGCPartRemoteRequest.h"

#include "stashel/remote/RemoteAddress.h"
#include "stashel/remote/UGCPartRemoteRequestHandler.h"

namespace stashel {

std::shared_ptr<UGCPartRemoteRequest> UGCPartRemoteRequest::Load(int32_t textureCount,
                                                                 const std::string& downloadPath,
                                                                 const std::string& originPath) {
    if (!RemoteAddress::Accept(downloadPath, "UGCPartRemoteRequest", false)) return nullptr;
    return state.Load(downloadPath, [&](UGCPartRemoteRequest& request) {
        // Sets path, the key that RecycleAsync later passes to Forget.
        request.SetUp(downloadPath);
        request.textureCount = textureCount;
        request.originPath = originPath;
        // The handler keeps a reference to the request and reads textureCount only when cutting.
        request.handler = UGCPartRemoteRequestHandler::CreateInstance(request);
    });
}

void UGCPartRemoteRequest::RecycleAsync() { state.Forget(path, *this); }

void UGCPartRemoteRequest::OnRemove() { state.Pool(SelfAs<UGCPartRemoteRequest>()); }

}  // namespace stashel
