#include "stashel/load/SceneRequest.h"

#include <algorithm>
#include <string>

#include "engine/scene/SceneManager.h"
#include "stashel/core/Recycler.h"
#include "stashel/load/SceneRequestHandlerRuntime.h"
#include "stashel/versions/Assets.h"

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
    // A single load gives back what the bookkeeping held: the previous main scene and every additive one (a
    // reference that a caller gave back already is not given back twice). It notes them until its scene is there.
    Replaced replaced;
    if (auto previous = std::exchange(main, nullptr); previous && GiveBack(*previous)) replaced.main = previous;
    main = request;
    for (auto& additive : std::exchange(Additives, {}))
        if (GiveBack(*additive)) replaced.additives.push_back(additive);
    request->replaced_ = std::move(replaced);
    return request;
}

bool SceneRequest::GiveBack(SceneRequest& request) {
    if (request.refCount() <= 0) return false;
    request.Release();
    return true;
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

bool SceneRequest::MainReplacing() {
    return main && (!main->isDone() || (main->_loadAsync && !main->_loadAsync->isDone()));
}

bool SceneRequest::Superseded() const { return withAdditive ? !Holds(Additives, this) : main.get() != this; }

bool SceneRequest::WaitsForMain() const {
    return withAdditive && main && !main->isDone() && main->_step == Step::Waiting;
}

void SceneRequest::OnStart() {
    if (handler) handler->OnStart();
}

void SceneRequest::OnUpdated() {
    if (isDone() || !handler) return;
    Advance();
    if (isDone()) Settle();
}

void SceneRequest::Advance() {
    if (_step == Step::Waiting && Superseded()) {
        Cancel();
        return;
    }
    handler->Update();
    if (_step == Step::Waiting) {
        if (_allowSceneActivation) ActivateWaiting();
        // The bundles' results are not looked at: the scene is asked for by name once they are all complete.
        if (!handler->IsReady() || WaitsForMain()) return;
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
    if (_loadAsync->isDone() && !_loadAsync->error().empty())
        SetResult(Result::Failed, _loadAsync->error());  // the engine could not read the scene
    else if ((!_allowSceneActivation && _loadAsync->progress() >= 0.9f) || _loadAsync->isDone())
        SetResult(Result::Success);
}

void SceneRequest::OnWaitForCompletion() {
    Finish();
    if (isDone()) Settle();
}

void SceneRequest::Finish() {
    if (!_loadAsync) {
        if (Superseded()) {
            Cancel();
            return;
        }
        if (WaitsForMain()) main->WaitForCompletion();
        // The engine's synchronous load runs the loads asked before it first; the held-back ones may go now.
        ActivateWaiting();
        if (handler) handler->WaitForCompletion();
        return;
    }
    // The engine's load runs already: finish it (activating the scene) rather than loading the scene again.
    allowSceneActivation(true);
    ActivateWaiting();
    if (!engine::SceneManager::FinishNow(*_loadAsync)) return;
    if (_loadAsync->error().empty())
        SetResult(Result::Success);
    else
        SetResult(Result::Failed, _loadAsync->error());
}

void SceneRequest::Settle() {
    if (withAdditive) return;
    if (result == Result::Success) {
        replaced_ = {};  // the recycler tears them down once this scene has replaced theirs
        return;
    }
    if (main.get() == this) Restore();
}

// 1. Walk back from this load over the single loads that never loaded their scene (complete without success: they
//    failed, or a later load called them off) to the one whose scene is there or still coming, or to none.
// 2. That one and the additive loads given back on the way (oldest first) that still wait in the recycler and may
//    still have a scene are loaded again and go back into the bookkeeping, before the additive loads asked since.
// 3. This load is given back.
void SceneRequest::Restore() {
    std::vector<Replaced> links;
    links.push_back(std::move(replaced_));
    while (links.back().main && links.back().main->isDone() && links.back().main->result != Result::Success) {
        Replaced older = std::move(links.back().main->replaced_);
        links.push_back(std::move(older));
    }
    auto revivable = [](const std::shared_ptr<SceneRequest>& request) {
        return request && !(request->isDone() && request->result != Result::Success) && Recycler::Waits(*request);
    };
    std::shared_ptr<SceneRequest> back = links.back().main;
    if (back && !revivable(back)) back.reset();
    std::vector<std::shared_ptr<SceneRequest>> additives;
    for (auto link = links.rbegin(); link != links.rend(); ++link)
        for (auto& additive : link->additives)
            if (revivable(additive)) additives.push_back(std::move(additive));
    if (back) back->LoadAsync();
    for (auto& additive : additives) additive->LoadAsync();
    main = std::move(back);
    additives.insert(additives.end(), Additives.begin(), Additives.end());
    Additives = std::move(additives);
    GiveBack(*this);
}

bool SceneRequest::CanRecycleLoad() {
    // The scenes that a single load replaces keep their loads until it has replaced them.
    if (main.get() != this && MainReplacing()) return false;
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
    replaced_ = {};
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
