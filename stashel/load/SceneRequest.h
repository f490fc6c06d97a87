#pragma once
// The load of a scene stored in the resource bundles (main thread only), as the single main scene (replacing the loaded
// scenes) or as an additive scene beside it. Every load is a new (or pooled) request: there is no table of live scene
// loads. The scene bookkeeping (`main`, `Additives`) holds the reference that the factory counts, so the caller does
// not release it: a later single load gives back the previous main and every additive request. A caller may give back
// an additive request itself to unload its scene early; the bookkeeping forgets it when it is disposed.
// A caller may hold back the scene's activation (`allowSceneActivation`): the request then completes at 0.9 of the
// engine's load with the scene loaded but not active, and the scene is activated when the flag is set again, when a
// later load with activation on starts its engine load, or when the request is recycled.
//
// What is loaded follows `main` and `Additives`, whatever the order in which bundles arrive:
// 1. Scenes reach the engine in the order they were asked: an additive load waits for the main load before it to
//    start its engine load, and a synchronous load first lets the engine loads before it finish (activating those
//    held back, as a later load with activation on does).
// 2. A load that a later single load gave back before its engine load started is called off (`Cancelled`): the
//    later one replaces it anyway, and loaded after it, it would replace that one or stay without a request.
// 3. The loads that a single load gave back are torn down only once its scene has replaced theirs. When it fails,
//    their scenes are still there: the bookkeeping goes back to them (they are loaded again) and the failed load
//    is given back instead.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/scene/AsyncOperation.h"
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
    // What a single load gave back when it was asked, kept until its scene has replaced theirs.
    struct Replaced {
        std::shared_ptr<SceneRequest> main;
        std::vector<std::shared_ptr<SceneRequest>> additives;
    };

    // Switches on every request waiting in UnActives, in order, and empties the list.
    static void ActivateWaiting();
    // Whether the main load has still to replace the scenes before it (not complete, or its engine load not done).
    static bool MainReplacing();
    // Gives back the bookkeeping's reference; false when the caller had given it back already.
    static bool GiveBack(SceneRequest& request);
    // Whether the bookkeeping no longer holds this load: a later single load gave it back.
    bool Superseded() const;
    // Whether the main load before this additive one has still to start its engine load.
    bool WaitsForMain() const;
    // The steps of OnUpdated and OnWaitForCompletion, before the request settles.
    void Advance();
    void Finish();
    // Once complete: a single load that loaded lets go of what it replaced; one that failed while it is `main`
    // gives the bookkeeping back to the scenes that are still there.
    void Settle();
    void Restore();

    Replaced replaced_;

    bool _allowSceneActivation = true;
    std::shared_ptr<engine::AsyncOperation> _loadAsync;
    Step _step = Step::Waiting;
    std::shared_ptr<engine::AsyncOperation> _unloadAsync;
};

}  // namespace stashel
