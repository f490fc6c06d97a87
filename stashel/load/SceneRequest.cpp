#include "stashel/load/SceneRequest.h"

#include <algorithm>
#include <string>

#include "engine/SceneManager.h"
#include "stashel/core/Assets.h"
#include "stashel/load/SceneRequestHandlerRuntime.h"

namespace stashel {
namespace {

void Drop(std::vector<std::shared_ptr<SceneRequest>>& list, const SceneRequest* request) {
    std::erase_if(list, [request](const auto& entry) { return entry.get() == request; });
}

bool Holds(const std::vector<std::shared_ptr<SceneRequest>>& list, const SceneRequest* request) {
    return std::any_of(list.begin(), list.end(), [request](const auto& entry) { return entry.get() == request; });
}

}  // namespace

std::unique_ptr<SceneRequestHandler> SceneRequestState::DefaultHandler(SceneRequest& request) {
    return std::make_unique<SceneRequestHandlerRuntime>(request);
}

std::shared_ptr<SceneRequest> SceneRequest::Load(std::string_view path, bool withAdditive) {
    HeldAsset asset = FindHeldAsset(Assets::Versions, path);
    if (!asset) return nullptr;
    auto request = state.LoadNew([&](SceneRequest& r) {
        r.info = asset;
        r.withAdditive = withAdditive;
        r.path = std::string(asset->path);
        r.handler = CreateHandler ? CreateHandler(r) : nullptr;
    });
    if (withAdditive) {
        Additives.push_back(request);
        return request;
    }
    // A single load gives back what the bookkeeping held: the previous main scene and every additive one.
    if (auto previous = std::exchange(main, nullptr)) previous->Release();
    main = request;
    auto additives = std::exchange(Additives, {});
    for (auto& additive : additives) additive->Release();
    return request;
}

void SceneRequest::allowSceneActivation(bool value) {
    _allowSceneActivation = value;
    if (!value) UnActives.push_back(SelfAs<SceneRequest>());
    if (_loadAsync) _loadAsync->allowSceneActivation = value;
}

void SceneRequest::ActivateWaiting() {
    auto waiting = std::exchange(UnActives, {});
    for (auto& request : waiting) request->allowSceneActivation(true);
}

void SceneRequest::OnStart() {
    if (handler) handler->OnStart();
}

void SceneRequest::OnUpdated() {
    if (isDone() || !handler) return;
    handler->Update();
    if (_step == Step::Waiting) {
        if (_allowSceneActivation) ActivateWaiting();
        // The bundles' results are not looked at: the scene is asked for by name once they are all complete.
        if (!handler->IsReady()) return;
        _loadAsync = handler->LoadSceneAsync();
        if (!_loadAsync) {
            SetResult(Result::Failed, "_loadAsync == null");
            return;
        }
        _loadAsync->allowSceneActivation = _allowSceneActivation;
        _step = Step::Loading;
        return;
    }
    const float rate = handler->progressRate();
    progress = _loadAsync->progress() * rate + (1 - rate);
    if ((!_allowSceneActivation && _loadAsync->progress() >= 0.9f) || _loadAsync->isDone())
        SetResult(Result::Success);
}

void SceneRequest::OnWaitForCompletion() {
    if (!_loadAsync) {
        if (handler) handler->WaitForCompletion();
        return;
    }
    // The engine's load runs already: finish it (activating the scene) rather than loading the scene again.
    allowSceneActivation(true);
    ActivateWaiting();
    if (engine::SceneManager::FinishNow(*_loadAsync)) SetResult(Result::Success);
}

bool SceneRequest::CanRecycleLoad() {
    if (main && !main->isDone()) return false;
    if (!_allowSceneActivation) allowSceneActivation(true);  // the scene must finish before it can go
    if (_loadAsync && !_loadAsync->isDone()) return false;
    return Unloading.empty();  // one scene unload at a time
}

void SceneRequest::RecycleAsync() {
    if (!withAdditive || !Holds(Additives, this)) return;  // a replaced scene went with the single load
    engine::Scene scene = engine::SceneManager::GetSceneByPath(info->path);
    if (!scene.IsValid()) return;
    _unloadAsync = engine::SceneManager::UnloadSceneAsync(scene.name());
    if (_unloadAsync) Unloading.push_back(SelfAs<SceneRequest>());
}

bool SceneRequest::Recycling() {
    if (!_unloadAsync) return false;
    if ((_loadAsync && !_loadAsync->isDone()) || !_unloadAsync->isDone()) return true;
    Drop(Unloading, this);
    return false;
}

void SceneRequest::OnDispose() {
    allowSceneActivation(true);
    _loadAsync.reset();
    _unloadAsync.reset();
    if (withAdditive) Drop(Additives, this);
    // A disposed request is nobody's main scene and waits for no activation: left there, a pooled object would be
    // released by the next single load or activated early once it is reused.
    Drop(UnActives, this);
    if (main.get() == this) main.reset();
    auto self = SelfAs<SceneRequest>();
    state.Pool(self);
    _step = Step::Waiting;
    Reset();
    if (handler) handler->Release();
    handler.reset();
    info.reset();
}

}  // namespace stashel
