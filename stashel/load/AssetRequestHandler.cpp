#include "stashel/load/AssetRequestHandler.h"

#include "engine/bundle/AssetBundle.h"
#include "stashel/core/Scheduler.h"
#include "stashel/load/AssetRequest.h"
#include "stashel/load/Dependencies.h"

namespace stashel {

using Result = Request::Result;

void AssetRequestHandlerRuntime::OnStart() {
    _dependencies = Dependencies::LoadAsync(*_request.info);
    _step = Step::LoadDependencies;
}

void AssetRequestHandlerRuntime::Update() {
    switch (_step) {
        case Step::LoadDependencies:
            _dependencies->Update();
            _request.progress = _dependencies->progress() * 0.5f;
            // The scheduler tests its slice only after starts and completions, so a frame in which thousands of
            // asset starts fall due would run long: once the slice is used up they wait for the next pass.
            if (_dependencies->isDone() && !Scheduler::Busy()) LoadAsset();
            return;
        case Step::LoadAsset:
            _request.progress = 0.5f + _loadAssetAsync->progress() * 0.5f;
            if (_loadAssetAsync->isDone()) SetResult();
            return;
    }
}

// The bundles are in: fails the request with the first failed bundle's error, or starts the engine's load.
void AssetRequestHandlerRuntime::LoadAsset() {
    if (!_dependencies->CheckResult(_request)) return;
    engine::AssetBundle* bundle = _dependencies->assetBundle();
    if (!bundle) {
        _request.SetResult(Result::Failed, "assetBundle == null");
        return;
    }
    _loadAssetAsync = _request.isAll ? bundle->LoadAssetWithSubAssetsAsync(_request.info->path, *_request.type)
                                     : bundle->LoadAssetAsync(_request.info->path, *_request.type);
    _step = Step::LoadAsset;
}

void AssetRequestHandlerRuntime::SetResult() {
    if (_request.isAll) {
        auto objects = _loadAssetAsync->allAssets();
        _loadAssetAsync.reset();
        if (!objects) {
            _request.SetResult(Result::Failed, "assets == null");
            return;
        }
        _request.assets.emplace(objects->begin(), objects->end());
        _request.SetResult(Result::Success);
        return;
    }
    engine::Object* object = _loadAssetAsync->asset();
    _loadAssetAsync.reset();
    if (!object) {
        _request.SetResult(Result::Failed, "asset == null");
        return;
    }
    _request.asset = object;
    _request.SetResult(Result::Success);
}

void AssetRequestHandlerRuntime::WaitForCompletion() {
    _dependencies->WaitForCompletion();
    if (_request.isDone()) return;
    if (!_loadAssetAsync) LoadAsset();
    if (_request.isDone()) return;
    SetResult();
}

void AssetRequestHandlerRuntime::Dispose() {
    if (_dependencies) _dependencies->Release();
    _dependencies = nullptr;
    _loadAssetAsync.reset();
}

}  // namespace stashel
