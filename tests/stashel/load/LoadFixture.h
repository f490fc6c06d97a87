#pragma once
// A player with the asset system's per-frame components in the first scene's order: the scheduler, then a hook
// that a test may set (it runs after the queues and before the recycler), then the recycler.
#include <functional>
#include <string>
#include <vector>

#include "LoadProbe.h"
#include "engine/scene/GameObject.h"
#include "stashel/core/Recycler.h"
#include "stashel/core/Scheduler.h"
#include "support/PlayerTest.h"

namespace probe {

class FrameHook : public engine::Component {
public:
    std::function<void()> hook;

protected:
    void Update() override {
        if (hook) hook();
    }
};

class LoadTest : public support::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        loadTrace().clear();
        engine::GameObject::Create("Scheduler")->AddComponent<stashel::Scheduler>();
        between = engine::GameObject::Create("Between")->AddComponent<FrameHook>();
        engine::GameObject::Create("Recycler")->AddComponent<stashel::Recycler>();
    }
    using Trace = std::vector<std::string>;
    Trace& trace() { return loadTrace(); }
    static bool WaitsForRecycling(const stashel::IRecyclable* object) {
        for (const auto& entry : stashel::Recycler::Recyclables)
            if (entry.get() == object) return true;
        return false;
    }

    FrameHook* between = nullptr;
};

}  // namespace probe
