/*
 * Runs a preload on one shared Dependencies set: OnStart takes it, Update or WaitForCompletion
 * advances it and turns its end into the request's result, and Dispose gives it back.
 */
#include "stashel/load/PreloadRequestHandlerRuntime.h"

#include "stashel/load/Dependencies.h"
#include "stashel/load/PreloadRequest.h"

namespace stashel {

void PreloadRequestHandlerRuntime::OnStart() { _dependencies = Dependencies::LoadAsync(*_request.info); }

void PreloadRequestHandlerRuntime::Update() {
    if (!_dependencies) return;
    _dependencies->Update();
    // A set at 0.8 shows as 0.4 on the request.
    _request.progress = _dependencies->progress() * 0.5f;
    if (_dependencies->isDone()) SetResult();
}

void PreloadRequestHandlerRuntime::SetResult() {
    // The check writes the failed bundle's error first; the preload reports its own text instead.
    if (_dependencies->CheckResult(_request))
        _request.SetResult(Request::Result::Success);
    else
        _request.SetResult(Request::Result::Failed, "preload fail");
}

void PreloadRequestHandlerRuntime::WaitForCompletion() {
    if (!_dependencies) return;
    _dependencies->WaitForCompletion();
    SetResult();
}

void PreloadRequestHandlerRuntime::Dispose() {
    if (_dependencies) _dependencies->Release();
    // Cleared so that a second Dispose cannot release the same use twice.
    _dependencies = nullptr;
}

}  // namespace stashel
