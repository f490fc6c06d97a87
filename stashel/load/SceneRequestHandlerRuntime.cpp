#include "stashel/load/SceneRequestHandlerRuntime.h"

#include <filesystem>
#include <string>

#include "engine/scene/SceneManager.h"
#include "stashel/load/Dependencies.h"
#include "stashel/load/SceneRequest.h"

namespace stashel {
namespace {

std::string SceneName(const SceneRequest& request) {
    return std::filesystem::path(request.path).stem().string();
}

engine::LoadSceneMode ModeOf(const SceneRequest& request) {
    return request.withAdditive ? engine::LoadSceneMode::Additive : engine::LoadSceneMode::Single;
}

}  // namespace

void SceneRequestHandlerRuntime::OnStart() { _dependencies = Dependencies::LoadAsync(*_request.info); }

void SceneRequestHandlerRuntime::Update() {
    if (!_dependencies || _dependencies->isDone()) return;
    _request.progress = _dependencies->progress() * 0.5f;
    _dependencies->Update();
}

bool SceneRequestHandlerRuntime::IsReady() { return _dependencies && _dependencies->isDone(); }

std::shared_ptr<engine::AsyncOperation> SceneRequestHandlerRuntime::LoadSceneAsync() {
    return engine::SceneManager::LoadSceneAsync(SceneName(_request), ModeOf(_request));
}

void SceneRequestHandlerRuntime::WaitForCompletion() {
    if (!_dependencies) return;
    _dependencies->WaitForCompletion();
    if (!_dependencies->CheckResult(_request)) return;  // failed with the first failed bundle's error
    // The engine may know no such scene: that is the asynchronous path's failure, not a success.
    if (engine::SceneManager::LoadScene(SceneName(_request), ModeOf(_request)).IsValid())
        _request.SetResult(Request::Result::Success);
    else
        _request.SetResult(Request::Result::Failed, "_loadAsync == null");
}

void SceneRequestHandlerRuntime::Release() {
    if (_dependencies) _dependencies->Release();
    _dependencies = nullptr;
}

}  // namespace stashel
