#pragma once
// The load of a scene stored in the resource bundles, as the single main scene (replacing the loaded scenes) or as an
// additive scene beside it. Every load is a new (or pooled) request: there is no table of live scene loads. The
// scene bookkeeping (`main`, `Additives`) holds the reference that the factory counts, so the caller does not release
// it: a later single load gives back the previous main and every additive request. A caller may give back an
// additive request itself to unload its scene early; the bookkeeping forgets it when it is disposed.
// A caller may hold back the scene's activation (`allowSceneActivation`): the request then completes at 0.9 of the
// engine's load with the scene loaded but not active, and the scene is activated when the flag is set again, when a
// later load with activation on starts its engine load, or when the request is recycled.
// Main thread only.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/AsyncOperation.h"
#include "stashel/core/Runtime.h"
#include "stashel/load/HeldAsset.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"
#include "stashel/load/SceneRequestHandler.h"

namespace stashel {

class SceneRequest;

struct SceneRequestState : LoadTable<SceneRequest> {
    using HandlerFactory = std::function<std::unique_ptr<SceneRequestHandler>(SceneRequest&)>;
    std::shared_ptr<SceneRequest> main;
    std::vector<std::shared_ptr<SceneRequest>> Additives;  // loaded since the last single load
    std::vector<std::shared_ptr<SceneRequest>> UnActives;  // activation switched off, waiting to be activated
    std::vector<std::shared_ptr<SceneRequest>> Unloading;  // their scene is being unloaded
    HandlerFactory CreateHandler = DefaultHandler;
    static std::unique_ptr<SceneRequestHandler> DefaultHandler(SceneRequest& request);
};

class SceneRequest : public LoadRequest {
    STASHEL_REQUEST(SceneRequest)
public:
    enum class Step : int32_t { Waiting = 0, Loading = 1 };
    using HandlerFactory = SceneRequestState::HandlerFactory;

    // The bookkeeping, the pool and the strategy factory, in the asset system's runtime.
    static inline SceneRequestState& state = Runtime::Area<SceneRequestState>();
    static inline auto& main = state.main;
    static inline auto& Additives = state.Additives;
    static inline auto& UnActives = state.UnActives;
    static inline auto& Unloading = state.Unloading;
    static inline auto& Unused = state.Unused;
    static inline HandlerFactory& CreateHandler = state.CreateHandler;

    HeldAsset info;
    bool withAdditive = false;
    std::unique_ptr<SceneRequestHandler> handler;

    // The factory of Scene::LoadAsync: none when the version set does not list the path.
    static std::shared_ptr<SceneRequest> Load(std::string_view path, bool withAdditive);

    bool allowSceneActivation() const { return _allowSceneActivation; }
    // Stores the flag; switched off, the request waits in UnActives; a running engine load follows the flag.
    void allowSceneActivation(bool value);
    Step step() const { return _step; }
    const std::shared_ptr<engine::AsyncOperation>& loadOperation() const { return _loadAsync; }

    void RecycleAsync() override;
    bool Recycling() override;

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnWaitForCompletion() override;
    bool CanRecycleLoad() override;
    void OnDispose() override;

private:
    // Switches on every request waiting in UnActives, in order, and empties the list.
    static void ActivateWaiting();

    bool _allowSceneActivation = true;
    std::shared_ptr<engine::AsyncOperation> _loadAsync;
    Step _step = Step::Waiting;
    std::shared_ptr<engine::AsyncOperation> _unloadAsync;
};

}  // namespace stashel
