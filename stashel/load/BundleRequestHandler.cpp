/*
 * Carries a bundle load to its end by one of three strategies: each path closes with a failed
 * SetResult or with LoadAssetBundle, which completes the request. A local file gets there in
 * OnStart, while the pack and web strategies only start their transfer there and finish from
 * Update or WaitForCompletion. Those two do nothing once the request is done, so it is not
 * completed twice.
 */
#include "stashel/load/BundleRequestHandler.h"

#include "stashel/load/AssetPackRequest.h"
#include "stashel/load/BundleRequest.h"
#include "stashel/versions/Assets.h"

namespace stashel {

using Outcome = RetriedTransfer::Outcome;

void BundleRequestHandlerFile::OnStart() { request.LoadAssetBundle(path, request.GetDefaultOffset(), downloaded_); }

void BundleRequestHandlerAssetPack::OnStart() { _packRequest = AssetPackRequest::Load(pack); }

void BundleRequestHandlerAssetPack::Update() {
    if (!_packRequest || request.isDone()) return;
    request.progress = _packRequest->progress;
    // Progress is copied before this test, so the request also shows the pack's last value when it
    // completes.
    if (!_packRequest->isDone()) return;
    if (_packRequest->result != Request::Result::Success) {
        request.SetResult(Request::Result::Failed, _packRequest->error.value_or(""));
        return;
    }
    const AssetLocation* location = nullptr;
    // The location counts from the pack's own start: with a default offset of 16 and a location
    // offset of 4096, the bundle is read from byte 4112.
    if (!pack.TryGetAsset(request.info->name, location)) {
        request.SetResult(Request::Result::Failed, "result == null.");
        return;
    }
    // The pack file is read in place; a bundle inside it that does not open leaves the pack alone.
    request.LoadAssetBundle(Assets::GetDownloadDataPath(pack.nameWithAppendHash).value_or(""),
                            request.GetDefaultOffset() + location->offset);
}

void BundleRequestHandlerAssetPack::WaitForCompletion() {
    if (_packRequest) _packRequest->WaitForCompletion();
    // The pack load is complete by now, so this one call carries its result into the request.
    Update();
}

void BundleRequestHandlerWebFile::OnStart() {
    const std::string name(request.info->nameWithAppendHash);
    _savePath = Assets::GetDownloadDataPath(name).value_or("");
    _downloadAsync.Start(Assets::GetDownloadURL(name), _savePath, std::string(request.info->hash), request.info->size);
}

void BundleRequestHandlerWebFile::Loaded(Outcome outcome) {
    switch (outcome) {
        case Outcome::Running:
        // The request stays open, and a later Update polls the transfer again.
        case Outcome::Retried: return;
        case Outcome::Succeeded:
            _downloadAsync.Drop();
            // A file that arrived whole and checked but does not open is deleted, so the next load fetches it.
            request.LoadAssetBundle(_savePath, request.GetDefaultOffset(), true);
            return;
        case Outcome::Failed:
            // The error text is read before Drop lets the transfer go.
            request.SetResult(Request::Result::Failed, _downloadAsync.error());
            _downloadAsync.Drop();
            return;
    }
}

void BundleRequestHandlerWebFile::Update() {
    if (request.isDone() || !_downloadAsync.started()) return;
    request.progress = _downloadAsync.progress();
    Loaded(_downloadAsync.Poll());
}

void BundleRequestHandlerWebFile::WaitForCompletion() {
    if (request.isDone() || !_downloadAsync.started()) return;
    Loaded(_downloadAsync.Wait());
}

}  // namespace stashel
