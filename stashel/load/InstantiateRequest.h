#pragma once
// An instantiation: loads an asset as a template (an asset load of the scene-object type), creates one instance of it
// under a parent and ties itself to that instance both ways: destroying the instance releases the request (through
// the autorelease of destroyed objects), and releasing the request to zero destroys the instance at once when it
// still exists. Every call is a new (or pooled) request; only a successful one is tied to its instance, a failed one
// is released by its caller. Main thread only.
#include <memory>
#include <string_view>

#include "engine/scene/GameObject.h"
#include "engine/scene/Object.h"
#include "stashel/core/Runtime.h"
#include "stashel/load/LoadRequest.h"
#include "stashel/load/LoadTable.h"

namespace stashel {

class AssetRequest;
class InstantiateRequest;

struct InstantiateRequestState : LoadTable<InstantiateRequest> {};

class InstantiateRequest : public LoadRequest {
    STASHEL_REQUEST(InstantiateRequest)
public:
    static inline InstantiateRequestState& state = Runtime::Area<InstantiateRequestState>();
    static inline auto& Unused = state.Unused;

    std::shared_ptr<AssetRequest> _assetRequest;
    engine::Ref<engine::GameObject> parent;  // none: the instance is a scene root
    engine::Ref<engine::GameObject> gameObject;  // the instance, once made
    // Kept for callers: the engine's objects have no positions, so there is nothing to keep when parenting.
    bool worldPositionStays = false;

    // A new instantiation of the asset at `path`; none when the version set does not list it.
    static std::shared_ptr<InstantiateRequest> InstantiateAsync(std::string_view path, engine::GameObject* parent,
                                                                bool worldPositionStays);

protected:
    void OnStart() override;
    void OnUpdated() override;
    void OnDispose() override;

private:
    int instanceId_ = 0;  // the instance's id once one was made (it may be destroyed since)
};

}  // namespace stashel
