#include "stashel/load/AssetPackRequest.h"

#include <string>

#include "stashel/versions/Assets.h"

namespace stashel {

using Outcome = RetriedTransfer::Outcome;

std::shared_ptr<AssetPackRequest> AssetPackRequest::Load(const AssetPack& pack) {
    return state.Load(pack.nameWithAppendHash, [&](AssetPackRequest& request) {
        request.pack = Hold(pack);
        request.path = std::string(pack.nameWithAppendHash);
    });
}

void AssetPackRequest::OnStart() {
    // A pack that is downloaded is taken as it is: a new download entry would delete it when downloads are not
    // resumable.
    if (Assets::IsDownloaded(*pack)) {
        SetResult(Result::Success);
        return;
    }
    const std::string name(pack->nameWithAppendHash);
    _request.Start(Assets::GetDownloadURL(name), Assets::GetDownloadDataPath(name).value_or(""),
                   std::string(pack->hash), pack->size);
}

void AssetPackRequest::Decide(Outcome outcome) {
    if (outcome == Outcome::Succeeded) {
        _request.Drop();
        SetResult(Result::Success);
    } else if (outcome == Outcome::Failed) {
        SetResult(Result::Failed, _request.error());
        _request.Drop();
    }
}

void AssetPackRequest::OnUpdated() {
    if (isDone() || !_request.started()) return;
    progress = _request.progress();
    Decide(_request.Poll());
}

void AssetPackRequest::OnWaitForCompletion() {
    if (isDone() || !_request.started()) return;
    Decide(_request.Wait());
}

void AssetPackRequest::RecycleAsync() { state.Forget(path, *this); }

void AssetPackRequest::OnDispose() {
    state.Pool(SelfAs<AssetPackRequest>());
    _request.Drop();
    pack = nullptr;
    Reset();
}

}  // namespace stashel
